// The eleven values taken from ICU for the process's locale, and the reuse of the snapshot.
#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>

#include "env_guard.h"
#include "linux_facts/linux_facts.h"

namespace {

using linux_facts::CurrentLocaleDefaults;
using linux_facts::LocaleDefaults;

const LocaleDefaults &DefaultsFor(const char *lang) {
  EnvGuard::Set("LANG", lang);
  return CurrentLocaleDefaults();
}

TEST(LocaleDefaults, GermanNamesSundayFirst) {
  EnvGuard env;
  const LocaleDefaults &d = DefaultsFor("de_DE.UTF-8");
  ASSERT_EQ(d.weekDays.size(), 7u);
  ASSERT_EQ(d.shortWeekDays.size(), 7u);
  ASSERT_EQ(d.months.size(), 12u);
  ASSERT_EQ(d.shortMonths.size(), 12u);
  EXPECT_EQ(d.weekDays[0], "Sonntag");
  EXPECT_EQ(d.weekDays[1], "Montag");
  EXPECT_EQ(d.months[0], "Januar");
  EXPECT_EQ(d.months[11], "Dezember");
  EXPECT_EQ(d.decimalSeparator, ",");
  EXPECT_EQ(d.thousandsSeparator, ".");
  EXPECT_EQ(d.internationalCurrency, "EUR");
  EXPECT_EQ(d.currencySymbol, "\u20AC");
  EXPECT_EQ(d.positiveCurrencyFormat, "#,##0.00\u00A0$");
  EXPECT_EQ(d.negativeCurrencyFormat, "-#,##0.00\u00A0$");
  EXPECT_EQ(d.time.icuId, "de_DE");
  EXPECT_EQ(d.time.variable, "LANG");
}

TEST(LocaleDefaults, EnglishUnitedStates) {
  EnvGuard env;
  const LocaleDefaults &d = DefaultsFor("en_US.UTF-8");
  EXPECT_EQ(d.weekDays.front(), "Sunday");
  EXPECT_EQ(d.shortWeekDays.back(), "Sat");
  EXPECT_EQ(d.shortMonths[8], "Sep");
  ASSERT_EQ(d.amPm.size(), 2u);
  EXPECT_EQ(d.amPm[0], "AM");
  EXPECT_EQ(d.amPm[1], "PM");
  EXPECT_EQ(d.decimalSeparator, ".");
  EXPECT_EQ(d.thousandsSeparator, ",");
  EXPECT_EQ(d.internationalCurrency, "USD");
  EXPECT_EQ(d.currencySymbol, "$");
  EXPECT_EQ(d.positiveCurrencyFormat, "$#,##0.00");
  EXPECT_EQ(d.negativeCurrencyFormat, "-$#,##0.00");
}

// Currency masks where the locale's data has something particular to say.
TEST(LocaleDefaults, CurrencyMasksOfParticularLocales) {
  struct Case {
    const char *lang, *positive, *negative, *code;
  };
  const Case cases[] = {
      // Swedish writes U+2212 for minus: it must stay literal, since "-" would give a hyphen.
      {"sv_SE.UTF-8", "#,##0.00\u00A0$", "\u2212#,##0.00\u00A0$", "SEK"},
      // "R" touches the digits: the locale's spacing puts a no-break space between them.
      {"af_ZA.UTF-8", "$\u00A0#,##0.00", "-$\u00A0#,##0.00", "ZAR"},
      // No decimals for the yen.
      {"ja_JP.UTF-8", "$#,##0", "-$#,##0", "JPY"},
      // Direction marks in the pattern and in the minus sign stay where they are.
      {"ar_MA.UTF-8", "\u200F#,##0.00\u00A0$", "\u200F\u200E-#,##0.00\u00A0$", "MAD"},
      // Indian grouping: rightmost group of three, then twos.
      {"hi_IN.UTF-8", "$#,##,##0.00", "-$#,##,##0.00", "INR"},
      // A pattern with its own negative side.
      {"nl_NL.UTF-8", "$\u00A0#,##0.00", "$\u00A0-#,##0.00", "EUR"},
  };
  for (const Case &c : cases) {
    EnvGuard env;
    const LocaleDefaults &d = DefaultsFor(c.lang);
    EXPECT_EQ(d.positiveCurrencyFormat, c.positive) << c.lang;
    EXPECT_EQ(d.negativeCurrencyFormat, c.negative) << c.lang;
    EXPECT_EQ(d.internationalCurrency, c.code) << c.lang;
  }
}

// Names asked for one at a time take the forms that stand alone, not those inflected in a date.
TEST(LocaleDefaults, NamesStandAlone) {
  struct Case {
    const char *lang, *month1, *shortMonth1, *day1, *shortDay1;
  };
  const Case cases[] = {
      {"ca_ES.UTF-8", "gener", "gen.", "diumenge", "dg."},       // not "de gener"
      {"ru_RU.UTF-8", "январь", "янв.", "воскресенье", "вс"},    // not the genitive "января"
      {"fi_FI.UTF-8", "tammikuu", "tammi", "sunnuntai", "su"},   // not the essive "sunnuntaina"
      {"pl_PL.UTF-8", "styczeń", "sty", "niedziela", "niedz."},  // not "stycznia"
      {"cs_CZ.UTF-8", "leden", "led", "neděle", "ne"},           // not "ledna"
      {"el_GR.UTF-8", "Ιανουάριος", "Ιαν", "Κυριακή", "Κυρ"},    // not "Ιανουαρίου"
  };
  for (const Case &c : cases) {
    EnvGuard env;
    const LocaleDefaults &d = DefaultsFor(c.lang);
    ASSERT_EQ(d.months.size(), 12u) << c.lang;
    ASSERT_EQ(d.weekDays.size(), 7u) << c.lang;
    EXPECT_EQ(d.months[0], c.month1) << c.lang;
    EXPECT_EQ(d.shortMonths[0], c.shortMonth1) << c.lang;
    EXPECT_EQ(d.weekDays[0], c.day1) << c.lang;
    EXPECT_EQ(d.shortWeekDays[0], c.shortDay1) << c.lang;
  }
}

// Without a region ICU has only its placeholder currency: no code, no symbol, and masks that
// write the number alone, without the space that stood beside the symbol.
TEST(LocaleDefaults, NoCurrencyWithoutARegion) {
  struct Case {
    const char *lang, *positive, *negative;
  };
  const Case cases[] = {
      {"eo.UTF-8", "#,##0.00", "-#,##0.00"},     // "¤ #,##0.00"
      {"de", "#,##0.00", "-#,##0.00"},           // "#,##0.00 ¤"
      {"nl", "#,##0.00", "-#,##0.00"},           // "¤ #,##0.00;¤ -#,##0.00"
      {"de_ZZ.UTF-8", "#,##0.00", "-#,##0.00"},  // a region ICU does not list: the language's
  };
  for (const Case &c : cases) {
    EnvGuard env;
    const LocaleDefaults &d = DefaultsFor(c.lang);
    EXPECT_EQ(d.internationalCurrency, std::nullopt) << c.lang;
    EXPECT_EQ(d.currencySymbol, std::nullopt) << c.lang;
    EXPECT_EQ(d.positiveCurrencyFormat, c.positive) << c.lang;
    EXPECT_EQ(d.negativeCurrencyFormat, c.negative) << c.lang;
  }
}

// C, POSIX, C.UTF-8, no variable at all and every name there is no data for are glibc's C
// locale, value by value as glibc itself gives them there (not ICU's en_US_POSIX, not its root
// data "M01", "¤¤"): English names, AM/PM, "." and no grouping, no currency, amounts as
// strfmon writes them (1234.50, -1234.50).
TEST(LocaleDefaults, EveryCLocaleIsGlibcs) {
  const locale_t glibc = newlocale(LC_ALL_MASK, "C", nullptr);
  ASSERT_NE(glibc, nullptr);
  auto info = [&](nl_item item) { return std::string(nl_langinfo_l(item, glibc)); };
  for (const char *lang : {static_cast<const char *>(nullptr), "C", "POSIX", "C.UTF-8", "xx_YY", "und", ""}) {
    SCOPED_TRACE(lang != nullptr ? lang : "(unset)");
    EnvGuard env;
    EnvGuard::Set("LANG", lang);
    const LocaleDefaults &d = CurrentLocaleDefaults();
    EXPECT_TRUE(d.time.cLocale && d.numeric.cLocale && d.monetary.cLocale);
    ASSERT_EQ(d.weekDays.size(), 7u);
    ASSERT_EQ(d.months.size(), 12u);
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(d.weekDays[i], info(DAY_1 + i));
      EXPECT_EQ(d.shortWeekDays[i], info(ABDAY_1 + i));
    }
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(d.months[i], info(MON_1 + i));
      EXPECT_EQ(d.shortMonths[i], info(ABMON_1 + i));
    }
    EXPECT_EQ(d.amPm, (std::vector<std::string>{info(AM_STR), info(PM_STR)}));
    EXPECT_EQ(d.decimalSeparator, info(RADIXCHAR));
    EXPECT_EQ(d.thousandsSeparator, info(THOUSEP));
    EXPECT_EQ(info(__INT_CURR_SYMBOL), "");
    EXPECT_EQ(d.internationalCurrency, std::nullopt);
    EXPECT_EQ(d.currencySymbol, std::nullopt);
    EXPECT_EQ(d.positiveCurrencyFormat, "0.00");
    EXPECT_EQ(d.negativeCurrencyFormat, "-0.00");
  }
  freelocale(glibc);
}

TEST(LocaleDefaults, CategoriesAreTakenSeparately) {
  EnvGuard env;
  EnvGuard::Set("LANG", "en_US.UTF-8");
  EnvGuard::Set("LC_TIME", "de_DE.UTF-8");
  EnvGuard::Set("LC_NUMERIC", "fr_FR.UTF-8");
  EnvGuard::Set("LC_MONETARY", "ja_JP.UTF-8");
  const LocaleDefaults &d = CurrentLocaleDefaults();
  EXPECT_EQ(d.weekDays[1], "Montag");
  EXPECT_EQ(d.decimalSeparator, ",");
  EXPECT_EQ(d.internationalCurrency, "JPY");
  EXPECT_EQ(d.numeric.variable, "LC_NUMERIC");
  EnvGuard::Set("LC_ALL", "en_US.UTF-8");
  const LocaleDefaults &all = CurrentLocaleDefaults();
  EXPECT_EQ(all.weekDays[1], "Monday");
  EXPECT_EQ(all.decimalSeparator, ".");
  EXPECT_EQ(all.internationalCurrency, "USD");
}

TEST(LocaleDefaults, SnapshotReusedUntilAVariableChanges) {
  EnvGuard env;
  const LocaleDefaults *first = &DefaultsFor("de_DE.UTF-8");
  EXPECT_EQ(&CurrentLocaleDefaults(), first);
  EXPECT_EQ(&CurrentLocaleDefaults(), first);

  // A variable the snapshot does not follow changes nothing.
  EnvGuard::Set("LC_CTYPE", "sv_SE.UTF-8");
  EXPECT_EQ(&CurrentLocaleDefaults(), first);

  EnvGuard::Set("LC_MONETARY", "ja_JP.UTF-8");
  const LocaleDefaults *second = &CurrentLocaleDefaults();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->internationalCurrency, "JPY");
  EXPECT_EQ(second->weekDays[1], "Montag");

  // The same text written anew (a different buffer) is no change.
  std::string again = "ja_JP.UTF-8";
  EnvGuard::Set("LC_MONETARY", again.c_str());
  EXPECT_EQ(&CurrentLocaleDefaults(), second);

  // Back to the first settings: the earlier snapshot, still valid, comes back.
  EnvGuard::Set("LC_MONETARY", nullptr);
  EXPECT_EQ(&CurrentLocaleDefaults(), first);
  EXPECT_EQ(first->internationalCurrency, "EUR");
}

}  // namespace
