// The host language's number masks: "#,##0.00", "0.000", "$#,##0;($#,##0)", "0%", ...
#ifndef HOST_DETAIL_FORMAT_MASK_H
#define HOST_DETAIL_FORMAT_MASK_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::detail {

// Whole digits a finite double can have (DBL_MAX has 309).
constexpr size_t kMaxWholeDigits = 309;

// The exact decimal value of a finite value >= 0 (negative zero as zero) rounded half away from
// zero at `places` decimals, as text: the whole digits, then the point and `places` digits when
// places > 0. The buffer holds kMaxWholeDigits + places + 4 bytes, or fewer for a value known
// smaller; the text is within it.
std::string_view FixedText(double value, int places, char *buffer, size_t size);

// The same digits of value times 10^shift: the whole part (no leading zeros, "0" for none)
// and exactly `places` fraction digits.
void ExactDecimal(double value, int places, int shift, std::string *whole, std::string *fraction);

// One section of a mask, parsed once.
struct MaskSection {
  struct Token {
    enum Kind { kLiteral, kDigit, kPoint, kFractionDigit } kind;
    bool zero = false;  // "0" rather than "#"
    std::string text;   // Literal: UTF-8
  };
  std::vector<Token> tokens;
  int wholePlaceholders = 0;
  int wholeZeros = 0;
  int maxDecimals = 0;
  int minDecimals = 0;  // up to the last "0" after the point
  bool group = false;
  bool percent = false;
  bool point = false;
};
struct ParsedMask {
  std::vector<MaskSection> sections;  // 1 to 3: all or positive; negative; zero
  bool general = false;               // the empty mask
};
ParsedMask ParseMask(std::string_view utf8);

// A mask of "0" placeholders alone ("0", "0.00", "000.0"): no "#", grouping, percent, literal
// text or second section. Such masks (the ones amounts are split with) take a short path.
struct PlainMask {
  bool plain = false;
  int wholeZeros = 0;
  int decimals = 0;
};
PlainMask PlainForm(const ParsedMask &mask);
// The same text RenderMask gives, for a plain mask and a value from 0 to below 2^64, within the
// buffer; nothing for any other value.
constexpr int kMaxPlainZeros = 40;  // "0"s before or after the point of a plain mask
// Room for the padding, a carry, 20 digits, the point, the decimals, one digit more, a point.
constexpr size_t kPlainBufferBytes = kMaxPlainZeros + 1 + 20 + 1 + kMaxPlainZeros + 1 + 1;
std::optional<std::string_view> RenderPlain(const PlainMask &mask, double value, char *buffer);

// Renders the value through the mask, as UTF-8 (ASCII whenever the mask's literals are).
void RenderMask(const ParsedMask &mask, double value, std::string *out);

}  // namespace host::detail

#endif
