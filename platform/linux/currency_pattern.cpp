#include "linux_facts/currency_pattern.h"

#include <unicode/uchar.h>
#include <unicode/uniset.h>

#include <cstddef>
#include <vector>

namespace linux_facts {
namespace {

constexpr UChar kCurrencySign = 0x00A4;
constexpr UChar kPerMille = 0x2030;

enum class Kind { kLiteral, kCurrency, kIsoCurrency, kMinus, kPlus, kPercent, kPerMille };
struct Token {
  Kind kind;
  icu::UnicodeString text;  // for literals
};

struct SubPattern {
  std::vector<Token> prefix, suffix;
  icu::UnicodeString number;  // the digits, commas and points as written
};

bool IsNumberChar(UChar c) {
  return (c >= u'0' && c <= u'9') || c == u'#' || c == u',' || c == u'.' || c == u'@';
}

void AddLiteral(std::vector<Token> &to, UChar c) {
  if (to.empty() || to.back().kind != Kind::kLiteral) to.push_back(Token{Kind::kLiteral, {}});
  to.back().text.append(c);
}

// Splits one side of a pattern into prefix tokens, the number, and suffix tokens.
// Quoted text is literal ("''" is one quote); the number is the first run of number chars.
SubPattern Parse(const icu::UnicodeString &p) {
  SubPattern sp;
  bool inNumber = false, numberDone = false, quoted = false;
  for (int32_t i = 0; i < p.length(); ++i) {
    const UChar c = p.charAt(i);
    std::vector<Token> &affix = numberDone || inNumber ? sp.suffix : sp.prefix;
    if (quoted) {
      if (c == u'\'') {
        if (i + 1 < p.length() && p.charAt(i + 1) == u'\'') {
          AddLiteral(affix, u'\'');
          ++i;
        } else {
          quoted = false;
        }
      } else {
        AddLiteral(affix, c);
      }
      continue;
    }
    if (!numberDone && IsNumberChar(c)) {
      inNumber = true;
      sp.number.append(c);
      continue;
    }
    if (inNumber) {
      inNumber = false;
      numberDone = true;
    }
    std::vector<Token> &side = numberDone ? sp.suffix : sp.prefix;
    if (c == u'\'') {
      if (i + 1 < p.length() && p.charAt(i + 1) == u'\'') {
        AddLiteral(side, u'\'');
        ++i;
      } else {
        quoted = true;
      }
    } else if (c == kCurrencySign) {
      int32_t run = 1;
      while (i + 1 < p.length() && p.charAt(i + 1) == kCurrencySign) {
        ++run;
        ++i;
      }
      side.push_back(Token{run == 2 ? Kind::kIsoCurrency : Kind::kCurrency, {}});
    } else if (c == u'-') {
      side.push_back(Token{Kind::kMinus, {}});
    } else if (c == u'+') {
      side.push_back(Token{Kind::kPlus, {}});
    } else if (c == u'%') {
      side.push_back(Token{Kind::kPercent, {}});
    } else if (c == kPerMille) {
      side.push_back(Token{Kind::kPerMille, {}});
    } else {
      AddLiteral(side, c);
    }
  }
  return sp;
}

// The grouping of the pattern's integer digits, written so the mask compiler counts it the
// same way: "#,##0", or "#,##,##0" when the groups left of the rightmost differ in size.
icu::UnicodeString NumberMask(const icu::UnicodeString &number, int fractionDigits) {
  icu::UnicodeString integer = number;
  if (const int32_t dot = integer.indexOf(u'.'); dot >= 0) integer.truncate(dot);
  const int32_t last = integer.lastIndexOf(u',');
  icu::UnicodeString mask;
  int32_t primary = last >= 0 ? integer.length() - last - 1 : 0;
  if (primary <= 0) {
    mask = u"0";
  } else {
    int32_t secondary = primary;
    if (const int32_t before = last > 0 ? integer.lastIndexOf(u',', 0, last) : -1; before >= 0)
      secondary = last - before - 1;
    mask = u"#,";
    if (secondary > 0 && secondary != primary) {
      for (int32_t i = 0; i < secondary; ++i) mask.append(u'#');
      mask.append(u',');
    }
    for (int32_t i = 1; i < primary; ++i) mask.append(u'#');
    mask.append(u'0');
  }
  if (fractionDigits > 0) {
    mask.append(u'.');
    for (int i = 0; i < fractionDigits; ++i) mask.append(u'0');
  }
  return mask;
}

icu::UnicodeString AffixMask(const std::vector<Token> &tokens, const CurrencyPatternInput &in) {
  icu::UnicodeString out;
  for (const Token &t : tokens) {
    switch (t.kind) {
      case Kind::kLiteral:
        out.append(t.text);
        break;
      case Kind::kCurrency:
        out.append(u'$');
        break;
      case Kind::kIsoCurrency:
        out.append(in.isoCode);
        break;
      case Kind::kMinus:
        out.append(in.minusSign);
        break;
      case Kind::kPlus:
        out.append(in.plusSign);
        break;
      case Kind::kPercent:
        out.append(u'%');
        break;
      case Kind::kPerMille:
        out.append(kPerMille);
        break;
    }
  }
  return out;
}

const icu::UnicodeString *CurrencyText(const Token &t, const CurrencyPatternInput &in) {
  if (t.kind == Kind::kCurrency) return &in.symbol;
  if (t.kind == Kind::kIsoCurrency) return &in.isoCode;
  return nullptr;
}

// The locale's spacing rule: the symbol's character next to the number must match one set and
// the digit the other; then the insert text goes between them.
bool NeedsSpacing(const CurrencySpacing &rule, UChar32 symbolChar, UChar32 digit) {
  return InSpacingSet(rule.currencyMatch, symbolChar) && InSpacingSet(rule.surroundingMatch, digit);
}

// Spaces and direction marks that only set a currency sign apart.
bool SetsApart(UChar c) {
  return u_isUWhiteSpace(c) || u_charType(c) == U_FORMAT_CHAR;
}

void TrimEnd(icu::UnicodeString &t, bool (*drop)(UChar)) {
  int32_t n = t.length();
  while (n > 0 && drop(t.charAt(n - 1))) --n;
  t.truncate(n);
}
void TrimStart(icu::UnicodeString &t, bool (*drop)(UChar)) {
  int32_t n = 0;
  while (n < t.length() && drop(t.charAt(n))) ++n;
  t.remove(0, n);
}
bool IsSpace(UChar c) {
  return u_isUWhiteSpace(c);
}

// An affix without its currency signs: each goes with what sets it apart from the number, and
// no space is left at the outer edge; other text stays ("¤ net" after the number: " net").
std::vector<Token> WithoutCurrency(std::vector<Token> tokens, bool beforeNumber) {
  bool removed = false;
  for (size_t i = 0; i < tokens.size();) {
    if (tokens[i].kind != Kind::kCurrency && tokens[i].kind != Kind::kIsoCurrency) {
      ++i;
      continue;
    }
    if (beforeNumber && i + 1 < tokens.size() && tokens[i + 1].kind == Kind::kLiteral)
      TrimStart(tokens[i + 1].text, SetsApart);
    if (!beforeNumber && i > 0 && tokens[i - 1].kind == Kind::kLiteral)
      TrimEnd(tokens[i - 1].text, SetsApart);
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(i));
    removed = true;
  }
  if (removed && !tokens.empty()) {
    if (beforeNumber && tokens.front().kind == Kind::kLiteral) TrimStart(tokens.front().text, IsSpace);
    if (!beforeNumber && tokens.back().kind == Kind::kLiteral) TrimEnd(tokens.back().text, IsSpace);
  }
  return tokens;
}

std::string Mask(const std::vector<Token> &prefix, const std::vector<Token> &suffix,
                 const icu::UnicodeString &number, const CurrencyPatternInput &in) {
  if (!in.hasCurrency) {
    std::string utf8;
    (AffixMask(WithoutCurrency(prefix, true), in) + number + AffixMask(WithoutCurrency(suffix, false), in))
        .toUTF8String(utf8);
    return utf8;
  }
  icu::UnicodeString pre = AffixMask(prefix, in);
  icu::UnicodeString post = AffixMask(suffix, in);
  if (!prefix.empty()) {
    const icu::UnicodeString *sym = CurrencyText(prefix.back(), in);
    if (sym != nullptr && !sym->isEmpty() &&
        NeedsSpacing(in.prefixSpacing, sym->char32At(sym->length() - 1), in.digit))
      pre.append(in.prefixSpacing.insert);
  }
  if (!suffix.empty()) {
    const icu::UnicodeString *sym = CurrencyText(suffix.front(), in);
    if (sym != nullptr && !sym->isEmpty() && NeedsSpacing(in.suffixSpacing, sym->char32At(0), in.digit))
      post.insert(0, in.suffixSpacing.insert);
  }
  std::string utf8;
  (pre + number + post).toUTF8String(utf8);
  return utf8;
}

}  // namespace

// The locale data names its sets by two patterns: those are property tests. Compiling a set
// costs thousands of times more, and is left to any other pattern.
bool InSpacingSet(const icu::UnicodeString &pattern, UChar32 c) {
  if (pattern == u"[[:^S:]&[:^Z:]]") return (U_GET_GC_MASK(c) & (U_GC_S_MASK | U_GC_Z_MASK)) == 0;
  if (pattern == u"[:digit:]") return u_isdigit(c) != 0;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeSet set(pattern, status);
  return U_SUCCESS(status) && set.contains(c);
}

CurrencyMasks ConvertCurrencyPattern(const CurrencyPatternInput &in) {
  // An unquoted ";" divides the positive side from the negative one.
  int32_t split = -1;
  bool quoted = false;
  for (int32_t i = 0; i < in.pattern.length(); ++i) {
    const UChar c = in.pattern.charAt(i);
    if (c == u'\'') quoted = !quoted;
    if (c == u';' && !quoted) {
      split = i;
      break;
    }
  }
  const SubPattern pos = Parse(split >= 0 ? icu::UnicodeString(in.pattern, 0, split) : in.pattern);
  // The negative side borrows the positive side's digits, as the formatter reads patterns.
  const icu::UnicodeString number = NumberMask(pos.number, in.fractionDigits);

  CurrencyMasks masks;
  masks.positive = Mask(pos.prefix, pos.suffix, number, in);
  if (split >= 0) {
    const SubPattern neg = Parse(icu::UnicodeString(in.pattern, split + 1));
    masks.negative = Mask(neg.prefix, neg.suffix, number, in);
  } else {
    std::vector<Token> prefix{Token{Kind::kMinus, {}}};
    prefix.insert(prefix.end(), pos.prefix.begin(), pos.prefix.end());
    masks.negative = Mask(prefix, pos.suffix, number, in);
  }
  return masks;
}

}  // namespace linux_facts
