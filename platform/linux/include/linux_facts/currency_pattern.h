// Turning a locale's currency pattern into the plug-in's currency mask language: digit
// placeholders "#" and "0", "," where groups are separated, "." before the decimals, "$" for
// the currency symbol, "-" for a plain hyphen-minus; every other character is literal text.
#ifndef MACPLATFORM_LINUX_CURRENCY_PATTERN_H
#define MACPLATFORM_LINUX_CURRENCY_PATTERN_H

#include <unicode/unistr.h>

#include <string>

namespace linux_facts {

// When a space goes between the currency symbol and an adjacent digit, as the locale data says.
struct CurrencySpacing {
  icu::UnicodeString currencyMatch;     // UnicodeSet pattern for the symbol's touching character
  icu::UnicodeString surroundingMatch;  // UnicodeSet pattern for the touching digit
  icu::UnicodeString insert;            // what goes in between
};

struct CurrencyPatternInput {
  icu::UnicodeString pattern;  // e.g. "¤#,##0.00" or "¤ #,##0.00;¤ -#,##0.00"
  icu::UnicodeString symbol;   // what "$" will stand for
  icu::UnicodeString isoCode;  // what "¤¤" writes
  icu::UnicodeString minusSign, plusSign;
  UChar32 digit = u'0';  // a digit as the locale writes it, for the spacing test
  int fractionDigits = 2;
  bool hasCurrency = true;        // false: no currency, so its sign and what stands beside it go
  CurrencySpacing prefixSpacing;  // symbol before the number
  CurrencySpacing suffixSpacing;  // symbol after the number
};

struct CurrencyMasks {
  std::string positive, negative;  // UTF-8
};

CurrencyMasks ConvertCurrencyPattern(const CurrencyPatternInput &in);

// Whether a character is in the set a spacing pattern (a UnicodeSet pattern) names.
bool InSpacingSet(const icu::UnicodeString &pattern, UChar32 c);

}  // namespace linux_facts

#endif
