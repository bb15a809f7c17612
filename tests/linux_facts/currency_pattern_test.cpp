// Conversion of currency patterns into the mask language, case by case.
#include "linux_facts/currency_pattern.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>

namespace {

using linux_facts::ConvertCurrencyPattern;
using linux_facts::CurrencyPatternInput;

CurrencyPatternInput Input(const char16_t *pattern, const char16_t *symbol, int digits = 2) {
  CurrencyPatternInput in;
  in.pattern = pattern;
  in.symbol = symbol;
  in.isoCode = u"EUR";
  in.minusSign = u"-";
  in.plusSign = u"+";
  in.fractionDigits = digits;
  // The common locale data: a symbol ending (or starting) in neither a symbol nor a space
  // gets a no-break space next to a digit.
  for (linux_facts::CurrencySpacing *s : {&in.prefixSpacing, &in.suffixSpacing}) {
    s->currencyMatch = u"[[:^S:]&[:^Z:]]";
    s->surroundingMatch = u"[:digit:]";
    s->insert = u"\u00A0";
  }
  return in;
}

TEST(ConvertCurrencyPattern, Table) {
  struct Case {
    const char16_t *pattern, *symbol;
    int digits;
    const char *positive, *negative;
  };
  const Case cases[] = {
      {u"\u00A4#,##0.00", u"$", 2, "$#,##0.00", "-$#,##0.00"},
      {u"#,##0.00\u00A0\u00A4", u"\u20AC", 2, "#,##0.00\u00A0$", "-#,##0.00\u00A0$"},
      // The touching character of the symbol decides the spacing, on either side.
      {u"\u00A4#,##0.00", u"R", 2, "$\u00A0#,##0.00", "-$\u00A0#,##0.00"},
      {u"#,##0.00\u00A4", u"kr", 2, "#,##0.00\u00A0$", "-#,##0.00\u00A0$"},
      {u"#,##0.00\u00A4", u"\u20AC", 2, "#,##0.00$", "-#,##0.00$"},
      {u"\u00A4\u00A0#,##0.00", u"R", 2, "$\u00A0#,##0.00", "-$\u00A0#,##0.00"},
      // The currency decides the decimals: none drops the point, three adds a place.
      {u"\u00A4#,##0.00", u"\u00A5", 0, "$#,##0", "-$#,##0"},
      {u"\u00A4#,##0.00", u"$", 3, "$#,##0.000", "-$#,##0.000"},
      // Grouping written as the mask compiler counts it.
      {u"\u00A4#,##,##0.00", u"$", 2, "$#,##,##0.00", "-$#,##,##0.00"},
      {u"\u00A4#,##,##,##0.00", u"$", 2, "$#,##,##0.00", "-$#,##,##0.00"},
      {u"\u00A4#,###,##0.00", u"$", 2, "$#,##0.00", "-$#,##0.00"},
      {u"\u00A4 0.00", u"$", 2, "$ 0.00", "-$ 0.00"},
      // An explicit negative side, with its "-" as the locale's minus and its own affixes.
      {u"\u00A4 #,##0.00;\u00A4 -#,##0.00", u"\u20AC", 2, "$ #,##0.00", "$ -#,##0.00"},
      {u"\u00A4#,##0.00;(\u00A4#,##0.00)", u"$", 2, "$#,##0.00", "($#,##0.00)"},
      // Quoted text is literal; "''" is one quote; a ";" inside quotes does not split.
      {u"'CHF' #,##0.00", u"CHF", 2, "CHF #,##0.00", "-CHF #,##0.00"},
      {u"#,##0.00 '\u00A4;' \u00A4", u"$", 2, "#,##0.00 \u00A4; $", "-#,##0.00 \u00A4; $"},
      {u"#,##0.00'' \u00A4", u"$", 2, "#,##0.00' $", "-#,##0.00' $"},
      // "¤¤" writes the ISO code, and spaces like a symbol of letters.
      {u"\u00A4\u00A4#,##0.00", u"$", 2, "EUR\u00A0#,##0.00", "-EUR\u00A0#,##0.00"},
  };
  for (const Case &c : cases) {
    const linux_facts::CurrencyMasks m = ConvertCurrencyPattern(Input(c.pattern, c.symbol, c.digits));
    std::string pattern;
    icu::UnicodeString(c.pattern).toUTF8String(pattern);
    EXPECT_EQ(m.positive, c.positive) << pattern;
    EXPECT_EQ(m.negative, c.negative) << pattern;
  }
}

TEST(ConvertCurrencyPattern, MinusSignOtherThanHyphenStaysLiteral) {
  CurrencyPatternInput in = Input(u"#,##0.00\u00A0\u00A4", u"kr");
  in.minusSign = u"\u2212";
  EXPECT_EQ(ConvertCurrencyPattern(in).negative, "\u2212#,##0.00\u00A0$");
  in.pattern = u"\u00A4#,##0.00;\u00A4-#,##0.00";
  in.minusSign = u"\u200E-";
  // The sign stands between symbol and digits here, so the symbol touches no digit.
  EXPECT_EQ(ConvertCurrencyPattern(in).negative, "$\u200E-#,##0.00");
}

TEST(ConvertCurrencyPattern, NoSpacingWhereTheLocaleAsksNone) {
  CurrencyPatternInput in = Input(u"\u00A4#,##0.00", u"R");
  in.prefixSpacing.insert = u"";
  EXPECT_EQ(ConvertCurrencyPattern(in).positive, "$#,##0.00");
  in = Input(u"\u00A4#,##0.00", u"");
  EXPECT_EQ(ConvertCurrencyPattern(in).positive, "$#,##0.00");
}

// A locale without a currency: the sign goes, with the spaces and direction marks beside it
// (they only set the sign apart), and no spacing is put in for a symbol that is not there.
TEST(ConvertCurrencyPattern, WithoutCurrencyTheSignAndItsSpacingGo) {
  struct Case {
    const char16_t *pattern;
    const char *positive, *negative;
  };
  const Case cases[] = {
      {u"\u00A4#,##0.00", "#,##0.00", "-#,##0.00"},
      {u"\u00A4 #,##0.00", "#,##0.00", "-#,##0.00"},
      {u"#,##0.00\u00A0\u00A4", "#,##0.00", "-#,##0.00"},
      {u"\u00A4\u00A4\u00A0#,##0.00", "#,##0.00", "-#,##0.00"},
      {u"\u00A4 #,##0.00;\u00A4 -#,##0.00", "#,##0.00", "-#,##0.00"},
      {u"\u00A4#,##0.00;(\u00A4#,##0.00)", "#,##0.00", "(#,##0.00)"},
      // The marks that set the number's direction stay; those beside the sign go with it.
      {u"\u200F#,##0.00\u00A0\u200F\u00A4;\u200F-#,##0.00\u00A0\u200F\u00A4", "\u200F#,##0.00",
       "\u200F-#,##0.00"},
      // Quoted text is no currency sign, and other literals stay.
      {u"'CHF' #,##0.00 \u00A4", "CHF #,##0.00", "-CHF #,##0.00"},
      {u"#,##0.00 \u00A4 net", "#,##0.00 net", "-#,##0.00 net"},
      {u"\u00A4 \u200F#,##0.00\u00A4 ", "#,##0.00", "-#,##0.00"},
  };
  for (const Case &c : cases) {
    CurrencyPatternInput in = Input(c.pattern, u"\u00A4");
    in.hasCurrency = false;
    const linux_facts::CurrencyMasks m = ConvertCurrencyPattern(in);
    std::string pattern;
    icu::UnicodeString(c.pattern).toUTF8String(pattern);
    EXPECT_EQ(m.positive, c.positive) << pattern;
    EXPECT_EQ(m.negative, c.negative) << pattern;
  }
}

}  // namespace

// The sets the locale data names are answered by property tests: each must hold exactly the
// characters ICU's compiled set holds, over every code point; another pattern still works.
TEST(InSpacingSet, AgreesWithTheCompiledSetEverywhere) {
  for (const char16_t *pattern : {u"[[:^S:]&[:^Z:]]", u"[:digit:]"}) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text(pattern);
    const icu::UnicodeSet set(text, status);
    ASSERT_TRUE(U_SUCCESS(status));
    UChar32 differs = -1;
    for (UChar32 c = 0; c <= 0x10FFFF && differs < 0; ++c)
      if (linux_facts::InSpacingSet(text, c) != static_cast<bool>(set.contains(c))) differs = c;
    EXPECT_EQ(differs, -1) << "first difference at U+" << std::hex << differs;
  }
  for (UChar32 c : {0x30, 0x20, 0x61, 0x24, 0xA0, 0x660}) {  // compiled for any other pattern
    EXPECT_EQ(linux_facts::InSpacingSet(u"[[:digit:][:Zs:]]", c),
              u_isdigit(c) || u_charType(c) == U_SPACE_SEPARATOR);
  }
  EXPECT_FALSE(linux_facts::InSpacingSet(u"[not a set", u'0'));
}
