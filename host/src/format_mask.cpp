// Number masks: exact decimal expansion of the double, rounding half away from zero, and the
// placement of digits, separators and literal text. No printf, no iostreams, no locale: the
// mask alone decides the text.
#include "host/detail/format_mask.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace host::detail {

namespace {

// Drops the last digit of [text, last), a digit after another one, and rounds half away from
// zero on it: up when it is 5 or more, carrying through 9s (and over a point) into a new first
// digit at text[-1]. The start of the text.
inline char *RoundOffLastDigit(char *text, char **last) {
  char *p = --*last;
  bool up = *p >= '5';
  while (up && p-- > text) {
    if (*p == '.') continue;
    up = *p == '9';
    *p = up ? '0' : static_cast<char>(*p + 1);
  }
  if (up) *--text = '1';
  return text;
}

// std::to_chars of the double gives exact digits rounded to nearest with ties to even. Half
// away from zero differs only on a tie, and a tie is known from the binary form: the value
// has exactly one fraction digit more than is shown, and that digit is a 5.
[[gnu::noinline]] std::string_view FixedTextOfDouble(double value, int places, int fractionBits, char *buffer,
                                                     size_t size) {
  char *text = buffer + 1;
  bool tie = fractionBits == places + 1;
  auto written =
      std::to_chars(text, buffer + size, value, std::chars_format::fixed, tie ? places + 1 : places);
  if (written.ec != std::errc()) std::abort();  // the caller's buffer is sized for the value
  char *last = written.ptr;
  if (tie) text = RoundOffLastDigit(text, &last);
  return {text, static_cast<size_t>(last - text)};
}

// Values below 2^64 whose fraction has at most kMaxFractionBits bits are written here: the whole part by
// std::to_chars of the integer, the fraction digit by digit in 64 bits, one digit past `places`, then rounded
// on that digit. Everything else goes to std::to_chars of the double. buffer[0] is room for a carry into a
// new first digit.
HOST_FAST_INLINE std::string_view FixedTextOf(double value, int places, char *buffer, size_t size) {
  Binary b = BinaryForm(value);
  int fractionBits = b.exponent < 0 ? -b.exponent : 0;
  if (!(value < kTwoTo64) || fractionBits > kMaxFractionBits)
    return FixedTextOfDouble(value, places, fractionBits, buffer, size);
  char *text = buffer + 1;
  uint64_t whole = fractionBits ? b.mantissa >> fractionBits : b.mantissa << b.exponent;
  char *last = std::to_chars(text, buffer + size, whole).ptr;
  if (places > 0) *last++ = '.';
  uint64_t mask = (uint64_t{1} << fractionBits) - 1;
  uint64_t f = b.mantissa & mask;
  if (f == 0) {  // a whole number: its decimals are zeros, nothing to round
    for (int i = 0; i < places; ++i) *last++ = '0';
    return {text, static_cast<size_t>(last - text)};
  }
  for (int i = 0; i <= places; ++i) {
    f *= 10;
    *last++ = static_cast<char>('0' + (f >> fractionBits));
    f &= mask;
  }
  text = RoundOffLastDigit(text, &last);
  return {text, static_cast<size_t>(last - text)};
}

}  // namespace

std::string_view FixedText(double value, int places, char *buffer, size_t size) {
  return FixedTextOf(value, places, buffer, size);
}

void ExactDecimal(double value, int places, int shift, std::string *whole, std::string *fraction) {
  thread_local std::string buffer;
  buffer.resize(kMaxWholeDigits + static_cast<size_t>(places + shift) + 4);
  std::string_view text = FixedText(value, places + shift, buffer.data(), buffer.size());
  size_t point = text.find('.');
  std::string_view digits = text.substr(0, point);
  std::string_view decimals = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // The point moves `shift` places right: those decimals join the whole part.
  whole->assign(digits);
  whole->append(decimals.substr(0, static_cast<size_t>(shift)));
  fraction->assign(decimals.substr(static_cast<size_t>(shift)));
  size_t nonzero = whole->find_first_not_of('0');
  if (nonzero == std::string::npos) {
    whole->assign("0");
  } else if (nonzero > 0) {
    whole->erase(0, nonzero);
  }
}

// Mask text: "#" an optional digit, "0" a required one, "." the point, "," in the whole part
// groups by thousands, "%" multiplies by 100 and shows itself, "\" takes the next character
// literally, "..." quotes literal text, ";" separates the positive, negative and zero sections.
// Everything else is literal.
ParsedMask ParseMask(std::string_view utf8) {
  ParsedMask mask;
  if (utf8.empty()) {
    mask.general = true;
    return mask;
  }
  mask.sections.emplace_back();
  auto literal = [&](std::string_view text) {
    auto &tokens = mask.sections.back().tokens;
    if (!tokens.empty() && tokens.back().kind == MaskSection::Token::kLiteral) {
      tokens.back().text.append(text);
    } else {
      tokens.push_back({MaskSection::Token::kLiteral, false, std::string(text)});
    }
  };
  for (size_t i = 0; i < utf8.size(); ++i) {
    MaskSection &s = mask.sections.back();
    char c = utf8[i];
    switch (c) {
      case '#':
      case '0':
        if (s.point) {
          ++s.maxDecimals;
          if (c == '0') s.minDecimals = s.maxDecimals;
          s.tokens.push_back({MaskSection::Token::kFractionDigit, c == '0', {}});
        } else {
          ++s.wholePlaceholders;
          if (c == '0') ++s.wholeZeros;
          s.tokens.push_back({MaskSection::Token::kDigit, c == '0', {}});
        }
        break;
      case '.':
        if (s.point) {
          literal(".");
        } else {
          s.point = true;
          s.tokens.push_back({MaskSection::Token::kPoint, false, {}});
        }
        break;
      case ',':
        if (s.point) {
          literal(",");
        } else {
          s.group = true;
        }
        break;
      case '%':
        s.percent = true;
        literal("%");
        break;
      case '\\':
        if (i + 1 < utf8.size()) {
          size_t n = 1;
          while (i + 1 + n < utf8.size() && (static_cast<unsigned char>(utf8[i + 1 + n]) & 0xC0) == 0x80) ++n;
          literal(utf8.substr(i + 1, n));
          i += n;
        }
        break;
      case '"': {
        size_t close = utf8.find('"', i + 1);
        if (close == std::string_view::npos) close = utf8.size();
        if (close > i + 1) literal(utf8.substr(i + 1, close - i - 1));
        i = close;
        break;
      }
      case ';':
        if (mask.sections.size() < 3) {
          mask.sections.emplace_back();
        } else {
          literal(";");
        }
        break;
      default:
        literal(utf8.substr(i, 1));
    }
  }
  return mask;
}

namespace {

void RenderSection(const MaskSection &s, double magnitude, bool minus, std::string *out) {
  thread_local std::string whole, fraction;
  ExactDecimal(magnitude, s.maxDecimals, s.percent ? 2 : 0, &whole, &fraction);
  size_t decimals = fraction.size();
  while (decimals > static_cast<size_t>(s.minDecimals) && fraction[decimals - 1] == '0') --decimals;
  if (minus) {
    bool zero = whole == "0" && fraction.find_first_not_of('0', 0) >= decimals;
    if (!zero) out->push_back('-');
  }
  // Whole digits: no leading zero of their own, then padded to the "0" placeholders.
  std::string_view digits = whole == "0" ? std::string_view() : std::string_view(whole);
  size_t padding = digits.size() < static_cast<size_t>(s.wholeZeros) ? s.wholeZeros - digits.size() : 0;
  size_t total = digits.size() + padding;
  auto digitAt = [&](size_t position) {  // position from the right, 0-based
    size_t fromLeft = total - 1 - position;
    return fromLeft < padding ? '0' : digits[fromLeft - padding];
  };
  auto emit = [&](size_t position) {
    out->push_back(digitAt(position));
    if (s.group && position > 0 && position % 3 == 0) out->push_back(',');
  };
  // The digits from the left down to position `right`: without grouping, the padding and the
  // digits in two appends, so that a long number costs a copy rather than a call per digit.
  auto emitDownTo = [&](size_t right) {
    if (s.group) {
      for (size_t p = total; p-- > right;) emit(p);
      return;
    }
    size_t count = total > right ? total - right : 0;
    size_t zeros = std::min(count, padding);
    out->append(zeros, '0');
    out->append(digits.substr(0, count - zeros));
  };
  int placeholder = 0;  // whole placeholders met so far, from the left
  size_t fractionAt = 0;
  bool wholeShown = s.wholePlaceholders > 0;
  for (const MaskSection::Token &t : s.tokens) {
    switch (t.kind) {
      case MaskSection::Token::kLiteral:
        out->append(t.text);
        break;
      case MaskSection::Token::kDigit: {
        // The rightmost placeholders take one digit each; the first takes all the rest.
        size_t right = static_cast<size_t>(s.wholePlaceholders - 1 - placeholder);
        if (placeholder == 0) {
          emitDownTo(right);
        } else if (right < total) {
          emit(right);
        }
        ++placeholder;
        break;
      }
      case MaskSection::Token::kPoint:
        if (!wholeShown) {
          emitDownTo(0);
          wholeShown = true;
        }
        out->push_back('.');
        break;
      case MaskSection::Token::kFractionDigit:
        if (fractionAt < decimals) out->push_back(fraction[fractionAt]);
        ++fractionAt;
        break;
    }
  }
}

}  // namespace

PlainMask PlainForm(const ParsedMask &mask) {
  PlainMask plain;
  if (mask.general || mask.sections.size() != 1) return plain;
  const MaskSection &s = mask.sections[0];
  // A section of no tokens (an empty quote, '""') has no place for a digit: it shows nothing,
  // as a mask of literals alone shows only them.
  if (s.tokens.empty()) return plain;
  if (s.group || s.percent || s.wholeZeros != s.wholePlaceholders || s.minDecimals != s.maxDecimals ||
      s.maxDecimals > kMaxPlainZeros || s.wholeZeros > kMaxPlainZeros)
    return plain;
  for (const MaskSection::Token &t : s.tokens)
    if (t.kind == MaskSection::Token::kLiteral) return plain;
  plain.plain = true;
  plain.wholeZeros = s.wholeZeros;
  plain.decimals = s.point ? s.maxDecimals : -1;
  return plain;
}

std::optional<std::string_view> RenderPlain(const PlainMask &mask, double value, char *buffer) {
  if (!(value >= 0) || !(value <= std::numeric_limits<double>::max())) return std::nullopt;
  int places = mask.decimals > 0 ? mask.decimals : 0;
  // The text goes after room for the "0"s that pad its whole part, so it is never moved.
  constexpr size_t kPadding = kMaxPlainZeros + 1;
  std::memset(buffer, '0', kPadding);
  std::string_view text =
      FixedTextOf(value, places, buffer + kMaxPlainZeros, kPlainBufferBytes - kMaxPlainZeros);
  size_t wholeDigits = places > 0 ? text.size() - static_cast<size_t>(places) - 1 : text.size();
  // The whole part shows no digit of its own for zero; the "0"s pad it.
  if (wholeDigits == 1 && text[0] == '0') {
    text.remove_prefix(1);
    wholeDigits = 0;
  }
  size_t pad = static_cast<size_t>(mask.wholeZeros) > wholeDigits ? mask.wholeZeros - wholeDigits : 0;
  size_t offset = static_cast<size_t>(text.data() - buffer) - pad;
  size_t n = pad + text.size();
  if (mask.decimals == 0) buffer[offset + n++] = '.';
  return std::string_view(buffer + offset, n);
}

void RenderMask(const ParsedMask &mask, double value, std::string *out) {
  out->clear();
  // The host's own words for what no mask can show.
  if (std::isnan(value)) {
    out->assign("NaN");
    return;
  }
  if (std::isinf(value)) {
    out->assign(value < 0 ? "-INF" : "INF");
    return;
  }
  if (mask.general) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out->assign(buf, r.ptr);
    return;
  }
  const std::vector<MaskSection> &sections = mask.sections;
  bool negative = value < 0;
  double magnitude = std::fabs(value);
  if (value == 0 && sections.size() == 3 && !sections[2].tokens.empty()) {
    RenderSection(sections[2], 0.0, false, out);
  } else if (negative && sections.size() >= 2 && !sections[1].tokens.empty()) {
    RenderSection(sections[1], magnitude, false, out);
  } else {
    RenderSection(sections[0], magnitude, negative, out);
  }
}

}  // namespace host::detail
