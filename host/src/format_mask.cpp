// Number masks: exact decimal expansion of the double, rounding half away from zero, and the
// placement of digits, separators and literal text. No printf, no iostreams, no locale: the
// mask alone decides the text.
#include "host/detail/format_mask.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace host::detail {

namespace {

// Little-endian 32-bit limbs, only as wide as the doubles need (about 1100 bits).
struct Big {
  uint32_t limb[40];
  int size = 0;
  void setShifted(uint64_t m, int shift) {
    std::memset(limb, 0, sizeof limb);
    int word = shift / 32, bit = shift % 32;
    unsigned __int128 v = static_cast<unsigned __int128>(m) << bit;
    for (int i = 0; i < 3; ++i) limb[word + i] = static_cast<uint32_t>(v >> (32 * i));
    size = word + 3;
    trim();
  }
  void trim() {
    while (size > 0 && limb[size - 1] == 0) --size;
  }
  uint32_t divide(uint32_t d) {  // in place; the remainder
    uint64_t rem = 0;
    for (int i = size - 1; i >= 0; --i) {
      uint64_t cur = (rem << 32) | limb[i];
      limb[i] = static_cast<uint32_t>(cur / d);
      rem = cur % d;
    }
    trim();
    return static_cast<uint32_t>(rem);
  }
  // Times 10, then the part at and above bit k taken off and returned.
  uint32_t timesTenTakeAbove(int k) {
    uint64_t carry = 0;
    for (int i = 0; i < size; ++i) {
      uint64_t cur = uint64_t{limb[i]} * 10 + carry;
      limb[i] = static_cast<uint32_t>(cur);
      carry = cur >> 32;
    }
    if (carry) limb[size++] = static_cast<uint32_t>(carry);
    int word = k / 32, bit = k % 32;
    uint32_t digit = 0;
    if (word < size) digit = bit ? limb[word] >> bit : limb[word];
    if (bit && word + 1 < size) digit |= limb[word + 1] << (32 - bit);
    if (word < size) limb[word] = bit ? limb[word] & ((1u << bit) - 1) : 0;
    for (int i = word + 1; i < size; ++i) limb[i] = 0;
    if (size > word + 1) size = word + 1;
    trim();
    return digit;
  }
};

void AppendUint128(std::string *out, unsigned __int128 v) {
  char buf[40];
  int n = 0;
  if (v <= UINT64_MAX) {  // the common case, without 128-bit division
    uint64_t small = static_cast<uint64_t>(v);
    do {
      buf[n++] = static_cast<char>('0' + static_cast<int>(small % 10));
      small /= 10;
    } while (small);
    while (n) out->push_back(buf[--n]);
    return;
  }
  do {
    buf[n++] = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v);
  // cppcheck-suppress uninitvar ; the loop above wrote buf[0] to buf[n - 1]
  while (n) out->push_back(buf[--n]);
}

}  // namespace

// The digits are produced truncated at places + 1 decimals; half away from zero then rounds up
// exactly when that next digit is 5 or more, whatever follows it.
void ExactDecimal(double value, int places, int shift, std::string *whole, std::string *fraction) {
  whole->clear();
  fraction->clear();
  int wanted = places + shift + 1;
  std::string &digits = *fraction;  // all fraction digits first, split below
  if (value == 0) {
    whole->push_back('0');
    digits.assign(static_cast<size_t>(wanted), '0');
  } else {
    int exponent;
    double m = std::frexp(value, &exponent);
    uint64_t mantissa = static_cast<uint64_t>(std::ldexp(m, 53));
    int e = exponent - 53;
    if (e >= 0) {
      if (e <= 74) {
        AppendUint128(whole, static_cast<unsigned __int128>(mantissa) << e);
      } else {
        Big b;
        b.setShifted(mantissa, e);
        char groups[40][9];
        int count = 0;
        while (b.size > 0) {
          uint32_t r = b.divide(1000000000u);
          for (int i = 8; i >= 0; --i, r /= 10) groups[count][i] = static_cast<char>('0' + r % 10);
          ++count;
        }
        bool leading = true;
        for (int g = count - 1; g >= 0; --g) {
          for (int i = 0; i < 9; ++i) {
            if (leading && groups[g][i] == '0') continue;
            leading = false;
            whole->push_back(groups[g][i]);
          }
        }
      }
      digits.assign(static_cast<size_t>(wanted), '0');
    } else {
      int k = -e;
      uint64_t intPart = k < 64 ? mantissa >> k : 0;
      AppendUint128(whole, intPart);
      if (k <= 120) {
        unsigned __int128 mask = (static_cast<unsigned __int128>(1) << k) - 1;
        unsigned __int128 f = mantissa & mask;
        for (int i = 0; i < wanted; ++i) {
          if (f == 0) {
            digits.append(static_cast<size_t>(wanted - i), '0');
            break;
          }
          f *= 10;
          digits.push_back(static_cast<char>('0' + static_cast<int>(f >> k)));
          f &= mask;
        }
      } else {
        Big f;
        f.setShifted(mantissa, 0);
        for (int i = 0; i < wanted; ++i) {
          if (f.size == 0) {
            digits.append(static_cast<size_t>(wanted - i), '0');
            break;
          }
          digits.push_back(static_cast<char>('0' + f.timesTenTakeAbove(k)));
        }
      }
    }
  }
  // Shift the point right, then round at `places`.
  if (shift > 0) {
    whole->append(digits, 0, static_cast<size_t>(shift));
    digits.erase(0, static_cast<size_t>(shift));
  }
  bool up = digits[static_cast<size_t>(places)] >= '5';
  digits.resize(static_cast<size_t>(places));
  if (up) {
    int i = places - 1;
    for (; i >= 0; --i) {
      if (digits[static_cast<size_t>(i)] == '9') {
        digits[static_cast<size_t>(i)] = '0';
      } else {
        ++digits[static_cast<size_t>(i)];
        break;
      }
    }
    if (i < 0) {
      int j = static_cast<int>(whole->size()) - 1;
      for (; j >= 0; --j) {
        if ((*whole)[static_cast<size_t>(j)] == '9') {
          (*whole)[static_cast<size_t>(j)] = '0';
        } else {
          ++(*whole)[static_cast<size_t>(j)];
          break;
        }
      }
      if (j < 0) whole->insert(whole->begin(), '1');
    }
  }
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
          for (size_t p = total; p-- > right;) emit(p);
        } else if (right < total) {
          emit(right);
        }
        ++placeholder;
        break;
      }
      case MaskSection::Token::kPoint:
        if (!wholeShown) {
          for (size_t p = total; p-- > 0;) emit(p);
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
  if (s.group || s.percent || s.wholeZeros != s.wholePlaceholders || s.minDecimals != s.maxDecimals ||
      s.maxDecimals > 40 || s.wholeZeros > 40)
    return plain;
  for (const MaskSection::Token &t : s.tokens)
    if (t.kind == MaskSection::Token::kLiteral) return plain;
  plain.plain = true;
  plain.wholeZeros = s.wholeZeros;
  plain.decimals = s.point ? s.maxDecimals : -1;
  return plain;
}

// ExactDecimal's arithmetic on 128 bits, into a buffer: the digits truncated one place past
// the last shown, then half away from zero on that digit.
bool RenderPlain(const PlainMask &mask, double value, char *out, size_t *length) {
  if (!(value >= 0) || !(value < 18446744073709551616.0)) return false;
  int places = mask.decimals > 0 ? mask.decimals : 0;
  uint64_t whole = 0;
  char fraction[48];
  int wanted = places + 1;
  std::memset(fraction, '0', sizeof fraction);  // a constant size: stored inline
  if (wanted > static_cast<int>(sizeof fraction)) return false;
  if (value != 0) {
    // The double's own fields: value = mantissa * 2^e, read without a library call.
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    int biased = static_cast<int>(bits >> 52);  // the sign is clear: value > 0
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    int e;
    if (biased == 0) {
      e = -1074;  // subnormal
    } else {
      mantissa |= uint64_t{1} << 52;
      e = biased - 1075;
    }
    if (e >= 0) {
      whole = mantissa << e;  // below 2^64, checked above
    } else {
      int k = -e;
      if (k > 120) return false;
      whole = k < 64 ? mantissa >> k : 0;
      unsigned __int128 low = (static_cast<unsigned __int128>(1) << k) - 1;
      unsigned __int128 f = mantissa & low;
      for (int i = 0; i < wanted && f != 0; ++i) {
        f *= 10;
        fraction[i] = static_cast<char>('0' + static_cast<int>(f >> k));
        f &= low;
      }
    }
  }
  bool carry = fraction[places] >= '5';
  for (int i = places - 1; carry && i >= 0; --i) {
    if (fraction[i] == '9') {
      fraction[i] = '0';
    } else {
      ++fraction[i];
      carry = false;
    }
  }
  char digits[24];
  int n = 0;
  bool wrapped = false;
  if (carry) {
    if (whole == UINT64_MAX) {
      wrapped = true;  // 2^64: one more digit than the integer holds
      whole = 0;
    } else {
      ++whole;
    }
  }
  while (whole) {
    digits[n++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  }
  if (wrapped) return false;
  char *p = out;
  for (int pad = mask.wholeZeros - n; pad > 0; --pad) *p++ = '0';
  while (n) *p++ = digits[--n];
  if (mask.decimals >= 0) {
    *p++ = '.';
    std::memcpy(p, fraction, static_cast<size_t>(places));
    p += places;
  }
  *length = static_cast<size_t>(p - out);
  return true;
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
