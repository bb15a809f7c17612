// The host language's number masks: "#,##0.00", "0.000", "$#,##0;($#,##0)", "0%", ...
#ifndef HOST_DETAIL_FORMAT_MASK_H
#define HOST_DETAIL_FORMAT_MASK_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/detail/fast_inline.h"

// The runtime's own: its units reach these directly, not through the dynamic linker.
#pragma GCC visibility push(hidden)

namespace host::detail {

// Whole digits a finite double can have (DBL_MAX has 309).
constexpr size_t kMaxWholeDigits = 309;

// The exact decimal value of a finite value >= 0 (negative zero as zero) rounded half away from
// zero at `places` decimals, as text: the whole digits, then the point and `places` digits when
// places > 0. The buffer holds kMaxWholeDigits + places + 4 bytes, or fewer for a value known
// smaller; the text is within it.
[[gnu::visibility("default")]] std::string_view FixedText(double value, int places, char *buffer,
                                                          size_t size);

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
// Exported, as FixedText is, for the tests and fuzzers that check the short writers against it.
[[gnu::visibility("default")]] ParsedMask ParseMask(std::string_view utf8);

// A mask of "0" placeholders alone ("0", "0.00", "000.0"): no "#", grouping, percent, literal
// text or second section. Such masks (the ones amounts are split with) take a short path.
struct PlainMask {
  bool plain = false;
  int wholeZeros = 0;
  int decimals = 0;
};
PlainMask PlainForm(const ParsedMask &mask);
// The same text RenderMask gives, for a plain mask and a finite value from 0, within the
// buffer; nothing for any other value.
constexpr int kMaxPlainZeros = 40;  // "0"s before or after the point of a plain mask
// Room for the padding, a carry, the whole digits, the point, the decimals, one digit more, a
// point.
constexpr size_t kPlainBufferBytes = kMaxPlainZeros + 1 + kMaxWholeDigits + 1 + kMaxPlainZeros + 1 + 1;
std::optional<std::string_view> RenderPlain(const PlainMask &mask, double value, char *buffer);

// A finite v >= 0 as mantissa * 2^exponent, the mantissa odd (or 0).
struct Binary {
  uint64_t mantissa;
  int exponent;
};
inline Binary BinaryForm(double v) {
  auto bits = std::bit_cast<uint64_t>(v);
  int biased = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  int e = biased == 0 ? -1074 : biased - 1075;
  if (biased != 0) m |= uint64_t{1} << 52;
  if (m == 0) return {0, 0};
  int zeros = std::countr_zero(m);
  return {m >> zeros, e + zeros};
}

// The values the integer writers take: below 2^64, with a fraction of at most kMaxFractionBits
// bits (every amount of money a double holds), so that ten times the fraction fits 64 bits.
constexpr double kTwoTo64 = 0x1p64;
constexpr int kMaxFractionBits = 60;

// The value, from 0 to below 2^64 with a fraction of at most kMaxFractionBits bits, rounded half away from
// zero at `places` decimals (at most 18): the whole number and the decimals as one number below 10^places.
// Nothing for any other value; the text RenderPlain gives is these digits, padded.
constexpr int kMaxSplitPlaces = 18;
struct PlainParts {
  uint64_t whole;
  uint64_t decimals;
};
// 10^0 to 10^19, every power of ten below 2^64.
inline constexpr uint64_t kPowersOfTen[20] = {1,
                                              10,
                                              100,
                                              1000,
                                              10000,
                                              100000,
                                              1000000,
                                              10000000,
                                              100000000,
                                              1000000000,
                                              10000000000,
                                              100000000000,
                                              1000000000000,
                                              10000000000000,
                                              100000000000000,
                                              1000000000000000,
                                              10000000000000000,
                                              100000000000000000,
                                              1000000000000000000,
                                              10000000000000000000u};
HOST_FAST_INLINE std::optional<PlainParts> SplitPlain(double value, int places) {
  if (!(value >= 0) || !(value < kTwoTo64) || places > kMaxSplitPlaces) return std::nullopt;
  Binary b = BinaryForm(value);
  int fractionBits = b.exponent < 0 ? -b.exponent : 0;
  if (fractionBits > kMaxFractionBits) return std::nullopt;
  uint64_t whole = fractionBits ? b.mantissa >> fractionBits : b.mantissa << b.exponent;
  uint64_t mask = (uint64_t{1} << fractionBits) - 1;
  uint64_t f = b.mantissa & mask;
  uint64_t decimals = 0;
  for (int i = 0; i < places; ++i) {  // a digit at a time: ten times the fraction fits
    f *= 10;
    decimals = decimals * 10 + (f >> fractionBits);
    f &= mask;
  }
  if (((f * 10) >> fractionBits) >= 5 && ++decimals == kPowersOfTen[places]) {
    decimals = 0;
    ++whole;
  }
  return PlainParts{whole, decimals};
}

// Renders the value through the mask, as UTF-8 (ASCII whenever the mask's literals are).
[[gnu::visibility("default")]] void RenderMask(const ParsedMask &mask, double value, std::string *out);

}  // namespace host::detail

#pragma GCC visibility pop

#endif
