// Which variable a category follows, how its value becomes an ICU id, and the charset number.
#include <gtest/gtest.h>
#include <locale.h>
#include <unicode/region.h>
#include <unicode/uloc.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "env_guard.h"
#include "linux_facts/linux_facts.h"
#include "linux_facts/locale_internal.h"
#include "test_files.h"

namespace {

struct ChoiceCase {
  const char *lcAll, *lcTime, *lang;
  const char *category;
  const char *locale, *variable, *icuId;
};

TEST(ChooseLocale, FollowsLcAllThenCategoryThenLang) {
  const ChoiceCase cases[] = {
      {"fr_FR.UTF-8", "de_DE.UTF-8", "en_US.UTF-8", "LC_TIME", "fr_FR.UTF-8", "LC_ALL", "fr_FR"},
      {nullptr, "de_DE.UTF-8", "en_US.UTF-8", "LC_TIME", "de_DE.UTF-8", "LC_TIME", "de_DE"},
      {nullptr, "de_DE.UTF-8", "en_US.UTF-8", "LC_NUMERIC", "en_US.UTF-8", "LANG", "en_US"},
      {nullptr, nullptr, "sv_SE.UTF-8", "LC_TIME", "sv_SE.UTF-8", "LANG", "sv_SE"},
      {nullptr, nullptr, nullptr, "LC_TIME", "C", "", "en_US_POSIX"},
      // A variable set to the empty string counts as unset.
      {"", "", "ja_JP.UTF-8", "LC_TIME", "ja_JP.UTF-8", "LANG", "ja_JP"},
      {"", "", "", "LC_TIME", "C", "", "en_US_POSIX"},
      {nullptr, nullptr, "C.UTF-8", "LC_TIME", "C.UTF-8", "LANG", "en_US_POSIX"},
      {"POSIX", nullptr, "de_DE", "LC_TIME", "POSIX", "LC_ALL", "en_US_POSIX"},
  };
  for (const ChoiceCase &c : cases) {
    EnvGuard env;
    EnvGuard::Set("LC_ALL", c.lcAll);
    EnvGuard::Set("LC_TIME", c.lcTime);
    EnvGuard::Set("LANG", c.lang);
    const linux_facts::LocaleChoice got = linux_facts::ChooseLocale(c.category);
    SCOPED_TRACE(std::string(c.category) + " LC_ALL=" + (c.lcAll ? c.lcAll : "-") +
                 " LC_TIME=" + (c.lcTime ? c.lcTime : "-") + " LANG=" + (c.lang ? c.lang : "-"));
    EXPECT_EQ(got.locale, c.locale);
    EXPECT_EQ(got.variable, c.variable);
    EXPECT_EQ(got.icuId, c.icuId);
  }
}

TEST(IcuIdFor, StripsCodesetAndMapsModifiers) {
  const std::pair<const char *, const char *> cases[] = {
      {"de_DE.UTF-8", "de_DE"},
      {"de_DE.ISO-8859-15@euro", "de_DE@currency=EUR"},
      {"de_DE@euro", "de_DE@currency=EUR"},
      {"sr_RS.UTF-8@latin", "sr_Latn_RS"},
      {"sr_RS@cyrillic", "sr_Cyrl_RS"},
      {"uz_UZ.UTF-8@cyrillic", "uz_Cyrl_UZ"},
      {"sr@latin", "sr_Latn"},
      {"ca_ES@valencia", "ca_ES"},
      // ICU's aliases, so the data behind them is found.
      {"cmn_TW.UTF-8", "zh_TW"},
      {"tl_PH", "fil_PH"},
      {"iw_IL.UTF-8", "he_IL"},
      {"C", "en_US_POSIX"},
      {"C.utf8", "en_US_POSIX"},
      {"POSIX", "en_US_POSIX"},
      {"", "en_US_POSIX"},
      {"pt_BR", "pt_BR"},
  };
  for (const auto &[posix, icu] : cases) EXPECT_EQ(linux_facts::IcuIdFor(posix), icu) << posix;
}

// A name ICU has no data for is the C locale, as glibc takes a name it has no locale for; so
// are ICU's own "und" and "root" and a name with control characters. A known language with a
// region ICU does not list keeps the language's data, with no currency and one warning.
TEST(ChooseLocale, UnknownNamesAreTheCLocaleAndUnknownRegionsHaveNoCurrency) {
  struct Case {
    const char *lang;
    bool known, cLocale;
    const char *icuId, *region;
    const char *warning;  // "" for none
  };
  const Case cases[] = {
      {"xx_YY", false, true, "en_US_POSIX", "", "locale \"xx_YY\" (from LANG) is not known; C is used"},
      {"!!garbage!!", false, true, "en_US_POSIX", "",
       "locale \"!!garbage!!\" (from LANG) is not known; C is used"},
      {"_", false, true, "en_US_POSIX", "", "locale \"_\" (from LANG) is not known; C is used"},
      // a real region does not make a language
      {"xx_US.UTF-8", false, true, "en_US_POSIX", "",
       "locale \"xx_US.UTF-8\" (from LANG) is not known; C is used"},
      // ICU has no Latin-script Belarusian
      {"be_BY@latin", false, true, "en_US_POSIX", "",
       "locale \"be_BY@latin\" (from LANG) is not known; C is used"},
      {"und", false, true, "en_US_POSIX", "", "locale \"und\" (from LANG) is not known; C is used"},
      {"root", false, true, "en_US_POSIX", "", "locale \"root\" (from LANG) is not known; C is used"},
      {"und_DE.UTF-8", false, true, "en_US_POSIX", "",
       "locale \"und_DE.UTF-8\" (from LANG) is not known; C is used"},
      {"de_DE\t", false, true, "en_US_POSIX", "",
       "locale \"de_DE\\x09\" (from LANG) is not known; C is used"},
      {"de_DE\x1B[31m", false, true, "en_US_POSIX", "",
       "locale \"de_DE\\x1B[31m\" (from LANG) is not known; C is used"},
      {"de_ZZ.UTF-8", true, false, "de", "ZZ",
       "region \"ZZ\" of \"de_ZZ\" (from LANG) is not known; no currency"},
      {"de_XX.UTF-8", true, false, "de", "XX",
       "region \"XX\" of \"de_XX\" (from LANG) is not known; no currency"},
      {"en_999", true, false, "en", "999",
       "region \"999\" of \"en_999\" (from LANG) is not known; no currency"},
      {"sr_ZZ.UTF-8@latin", true, false, "sr_Latn", "ZZ",
       "region \"ZZ\" of \"sr_ZZ@latin\" (from LANG) is not known; no currency"},
      {"eo.UTF-8", true, false, "eo", "", ""},
      {"de", true, false, "de", "", ""},
      {"en_001", true, false, "en_001", "", ""},  // UN M.49 regions are listed
      {"es_419.UTF-8", true, false, "es_419", "", ""},
      {"cmn_TW.UTF-8", true, false, "zh_TW", "", ""},
      {"sr_RS@latin", true, false, "sr_Latn_RS", "", ""},
      {"de_DE.UTF-8@euro", true, false, "de_DE@currency=EUR", "", ""},
      {"C.UTF-8", true, true, "en_US_POSIX", "", ""},
      {"POSIX", true, true, "en_US_POSIX", "", ""},
      {"C", true, true, "en_US_POSIX", "", ""},
  };
  for (const Case &c : cases) {
    EnvGuard env;
    WarningLog warnings;
    EnvGuard::Set("LANG", c.lang);
    SCOPED_TRACE(c.lang);
    for (const char *category : {"LC_TIME", "LC_NUMERIC", "LC_MONETARY", "LC_CTYPE"}) {
      const linux_facts::LocaleChoice got = linux_facts::ChooseLocale(category);
      EXPECT_EQ(got.locale, c.lang);  // as the user wrote it
      EXPECT_EQ(got.known, c.known);
      EXPECT_EQ(got.cLocale, c.cLocale);
      EXPECT_EQ(got.icuId, c.icuId);
      EXPECT_EQ(got.unknownRegion, c.region);
    }
    // Told once, however many categories follow the variable.
    const std::vector<std::string> expected =
        *c.warning == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.warning};
    EXPECT_EQ(warnings.told, expected);
  }
}

// A locale the program chose (rbhost's --locale) comes before every variable, is told by its
// label, and every cached fact follows it as it changes and when it is given back.
// A region in ICU's list of current two-letter codes is taken as listed without the region
// data: each must be one the region data lists under that very code, neither unknown nor
// deprecated, or the quick answer would differ from the full one.
TEST(ChooseLocale, EveryCurrentCountryCodeIsAListedRegion) {
  int codes = 0;
  for (const char *const *c = uloc_getISOCountries(); *c != nullptr; ++c, ++codes) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Region *region = icu::Region::getInstance(*c, status);
    ASSERT_TRUE(U_SUCCESS(status) && region != nullptr) << *c;
    EXPECT_STREQ(region->getRegionCode(), *c);
    EXPECT_NE(region->getType(), URGN_UNKNOWN) << *c;
    EXPECT_NE(region->getType(), URGN_DEPRECATED) << *c;
  }
  EXPECT_GT(codes, 200);
}

TEST(ChooseLocale, AChosenLocaleComesFirstWithItsLabel) {
  EnvGuard env;
  EnvGuard::Set("LC_ALL", "fr_FR.UTF-8");
  EnvGuard::Set("LC_TIME", "sv_SE.UTF-8");
  EnvGuard::Set("LANG", "en_US.ISO-8859-1");
  struct Step {
    const char *chosen;
    const char *locale, *variable;
    char dateSeparator;
    bool metric;
    const char *monday;
  };
  const Step steps[] = {
      {"de_DE.UTF-8", "de_DE.UTF-8", "--locale", '.', true, "Montag"},
      {"en_US.UTF-8", "en_US.UTF-8", "--locale", '/', false, "Monday"},
      {"", "fr_FR.UTF-8", "LC_ALL", '/', true, "lundi"},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.chosen);
    linux_facts::SetChosenLocale(step.chosen, "--locale");
    for (const char *category : {"LC_TIME", "LC_NUMERIC", "LC_MONETARY", "LC_CTYPE", "LC_MEASUREMENT"}) {
      const linux_facts::LocaleChoice got = linux_facts::ChooseLocale(category);
      EXPECT_EQ(got.locale, step.locale) << category;
      EXPECT_EQ(got.variable, step.variable) << category;
    }
    EXPECT_EQ(linux_facts::DateSeparator(), step.dateSeparator);
    EXPECT_EQ(linux_facts::LocaleUsesMetric(), step.metric);
    EXPECT_EQ(linux_facts::SystemEncoding(), 0x08000100u);
    EXPECT_EQ(linux_facts::CurrentLocaleDefaults().weekDays.at(1), step.monday);
  }
  WarningLog warnings;
  linux_facts::SetChosenLocale("xx_YY", "--locale");
  EXPECT_FALSE(linux_facts::ChooseLocale("LC_TIME").known);
  EXPECT_EQ(warnings.told,
            std::vector<std::string>{"locale \"xx_YY\" (from --locale) is not known; C is used"});
}

TEST(ChooseLocale, EachUnknownVariableIsToldByName) {
  EnvGuard env;
  WarningLog warnings;
  EnvGuard::Set("LANG", "xx_YY");
  EnvGuard::Set("LC_MONETARY", "yy_ZZ.UTF-8");
  EnvGuard::Set("LC_TIME", "de_DE.UTF-8");
  EXPECT_TRUE(linux_facts::ChooseLocale("LC_TIME").known);
  EXPECT_FALSE(linux_facts::ChooseLocale("LC_MONETARY").known);
  EXPECT_FALSE(linux_facts::ChooseLocale("LC_NUMERIC").known);
  EXPECT_EQ(warnings.told, (std::vector<std::string>{
                               "locale \"yy_ZZ.UTF-8\" (from LC_MONETARY) is not known; C is used",
                               "locale \"xx_YY\" (from LANG) is not known; C is used",
                           }));
  // A name that would break the line or the quotes is shown escaped.
  EnvGuard::Set("LC_ALL", "a\nb\"c\x1b\xC3\xA9\xFF\xC3");
  EXPECT_FALSE(linux_facts::ChooseLocale("LC_TIME").known);
  EXPECT_EQ(warnings.told.back(),
            "locale \"a\\x0Ab\\x22c\\x1B\xC3\xA9\\xFF\\xC3\" (from LC_ALL) is not known; C is used");
}

// glibc as the peer: it has no locale for the names taken as unknown either, so it too uses C.
TEST(ChooseLocale, UnknownNamesAreUnknownToGlibcToo) {
  for (const char *name : {"xx_YY", "!!garbage!!", "_", "xx_US.UTF-8"}) {
    EXPECT_FALSE(linux_facts::IcuHasDataFor(linux_facts::IcuIdFor(name))) << name;
    locale_t l = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    EXPECT_EQ(l, static_cast<locale_t>(nullptr)) << name;
    if (l) freelocale(l);
  }
  for (const char *name : {"C", "C.UTF-8", "POSIX"}) {
    EXPECT_TRUE(linux_facts::IcuHasDataFor(linux_facts::IcuIdFor(name))) << name;
    locale_t l = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    EXPECT_NE(l, static_cast<locale_t>(nullptr)) << name;
    if (l) freelocale(l);
  }
}

// Every locale glibc can build: where ICU lists the language (with its script, if named) among
// its available locales, the resource-bundle check must call the locale known.
TEST(ChooseLocale, GlibcLocalesThatIcuListsAreKnown) {
  const char kSupported[] = "/usr/share/i18n/SUPPORTED";
  if (!std::filesystem::exists(kSupported)) GTEST_SKIP() << "no list of glibc's locales here";
  std::istringstream supported(test_files::ReadFile(kSupported));
  std::set<std::string> available;
  for (int32_t i = 0, n = uloc_countAvailable(); i < n; ++i) available.insert(uloc_getAvailable(i));
  int total = 0, known = 0;
  std::vector<std::string> unknown;
  std::string line;
  while (std::getline(supported, line)) {
    const std::string name = line.substr(0, line.find(' '));
    const std::string id = linux_facts::IcuIdFor(name);
    char language[ULOC_LANG_CAPACITY] = {}, script[ULOC_SCRIPT_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLanguage(id.c_str(), language, sizeof language, &status);
    uloc_getScript(id.c_str(), script, sizeof script, &status);
    const std::string base = *script ? std::string(language) + "_" + script : std::string(language);
    const bool isKnown = linux_facts::IcuHasDataFor(id);
    ++total;
    if (isKnown) {
      ++known;
    } else {
      unknown.push_back(name);
    }
    if (available.count(base)) {
      EXPECT_TRUE(isKnown) << name << " (" << id << ")";
    }
  }
  std::cout << "glibc locales known to ICU: " << known << " of " << total << "; not known:";
  for (const std::string &name : unknown) std::cout << " " << name;
  std::cout << "\n";
  EXPECT_GT(known, 0);
}

TEST(SystemEncoding, CodesetOfCtypeInCoreFoundationNumbers) {
  struct Case {
    const char *lcAll, *lcCtype, *lang;
    uint32_t encoding;
  };
  const Case cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", 0x08000100},
      {nullptr, nullptr, "en_US.utf8", 0x08000100},
      {nullptr, "de_DE.ISO-8859-1", "en_US.UTF-8", 0x0201},
      {nullptr, "de_DE.ISO-8859-15@euro", nullptr, 0x020F},
      {"ru_RU.KOI8-R", "de_DE.ISO-8859-1", nullptr, 0x0A02},
      {nullptr, nullptr, "ja_JP.eucJP", 0x0920},
      {nullptr, nullptr, "en_US.ANSI_X3.4-1968", 0x0600},
      {nullptr, nullptr, nullptr, 0x0600},  // the C locale's charset is ASCII
      {nullptr, nullptr, "C", 0x0600},
      {nullptr, nullptr, "POSIX", 0x0600},
      {nullptr, nullptr, "C.UTF-8", 0x08000100},
      {nullptr, nullptr, "und", 0x0600},
      {nullptr, nullptr, "de_ZZ.UTF-8", 0x08000100},  // an unknown region keeps the rest
      {nullptr, nullptr, "de_DE", 0x08000100},
      {nullptr, nullptr, "xx_YY.UTF-8", 0x0600},  // an unknown locale is C, codeset and all
  };
  for (const Case &c : cases) {
    EnvGuard env;
    EnvGuard::Set("LC_ALL", c.lcAll);
    EnvGuard::Set("LC_CTYPE", c.lcCtype);
    EnvGuard::Set("LANG", c.lang);
    EXPECT_EQ(linux_facts::SystemEncoding(), c.encoding)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

TEST(LocaleUsesMetric, FollowsMeasurementCategory) {
  struct Case {
    const char *lcAll, *lcMeasurement, *lang;
    bool metric;
  };
  const Case cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", false},
      {nullptr, nullptr, "de_DE.UTF-8", true},
      {nullptr, nullptr, "en_GB.UTF-8", true},
      {nullptr, nullptr, "en_LR.UTF-8", false},
      {nullptr, "de_DE.UTF-8", "en_US.UTF-8", true},
      {"en_US.UTF-8", "de_DE.UTF-8", nullptr, false},
      // glibc's C locale is metric (its measurement is 1), and so is every name it has no data for
      {nullptr, nullptr, nullptr, true},
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "POSIX", true},
      {nullptr, nullptr, "xx_YY.UTF-8", true},
  };
  for (const Case &c : cases) {
    EnvGuard env;
    EnvGuard::Set("LC_ALL", c.lcAll);
    EnvGuard::Set("LC_MEASUREMENT", c.lcMeasurement);
    EnvGuard::Set("LANG", c.lang);
    EXPECT_EQ(linux_facts::LocaleUsesMetric(), c.metric) << (c.lang ? c.lang : "-");
  }
}

TEST(DateSeparator, FromShortDatePatternOfTimeLocale) {
  const std::pair<const char *, char> cases[] = {
      {"en_US.UTF-8", '/'}, {"de_DE.UTF-8", '.'}, {"sv_SE.UTF-8", '-'},
      {"nl_NL.UTF-8", '-'}, {"ko_KR.UTF-8", '.'}, {"C", '/'},
      {"C.UTF-8", '/'},     {"xx_YY.UTF-8", '/'}, {"de_ZZ.UTF-8", '.'},
  };
  for (const auto &[lang, sep] : cases) {
    EnvGuard env;
    EnvGuard::Set("LANG", lang);
    EXPECT_EQ(linux_facts::DateSeparator(), sep) << lang;
  }
  EnvGuard env;
  EnvGuard::Set("LANG", "en_US.UTF-8");
  EnvGuard::Set("LC_TIME", "de_DE.UTF-8");
  EXPECT_EQ(linux_facts::DateSeparator(), '.');
}

}  // namespace

namespace {

// The watch behind every cached locale fact: it must see each way a program changes a variable.
TEST(EnvWatch, SeesEveryKindOfChange) {
  EnvGuard env;
  linux_facts::EnvWatch watch{"LC_ALL", "LANG"};
  EXPECT_TRUE(watch.Changed());  // the first read
  EXPECT_FALSE(watch.Changed());

  EnvGuard::Set("LANG", "de_DE.UTF-8");
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());
  EnvGuard::Set("LANG", "de_DE.UTF-8");  // the same text again
  EXPECT_FALSE(watch.Changed());
  EnvGuard::Set("UNWATCHED_VARIABLE", "1");
  EXPECT_FALSE(watch.Changed());
  unsetenv("UNWATCHED_VARIABLE");
  linux_facts::SetChosenLocale("de_DE.UTF-8", "--locale");  // chosen over the variables
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());
  linux_facts::SetChosenLocale("", "");
  EXPECT_TRUE(watch.Changed());

  // A putenv buffer rewritten in place keeps every pointer of the table.
  static char buffer[] = "LC_ALL=fr_FR.UTF-8";
  putenv(buffer);
  EXPECT_TRUE(watch.Changed());
  buffer[7] = 'n';
  buffer[8] = 'l';
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());
  unsetenv("LC_ALL");
  EXPECT_TRUE(watch.Changed());
  EnvGuard::Set("LANG", nullptr);
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());
}

// The quick check keeps a value's bytes as words of the width its length takes, and compares a
// long one whole: a rewrite in place of any one byte, of a value of each length, shows.
TEST(EnvWatch, SeesAnyByteOfAValueOfAnyLengthRewrittenInPlace) {
  EnvGuard env;
  for (const char *value :
       {"", "C", "de", "de_DE", "de_DE.UTF", "de_DE.UTF-8@euro", "de_DE.UTF-8@euro.and-more"}) {
    static char buffer[64];
    (void)std::snprintf(buffer, sizeof buffer, "LC_ALL=%s", value);
    putenv(buffer);
    linux_facts::EnvWatch watch{"LC_ALL", "LANG"};
    ASSERT_TRUE(watch.Changed());
    ASSERT_FALSE(watch.Changed()) << value;
    for (size_t at = 7; at < 7 + std::strlen(value) + 1; ++at) {  // the terminator too
      const char was = buffer[at];
      buffer[at] = was == 'x' ? 'y' : 'x';
      EXPECT_TRUE(watch.Changed()) << '"' << value << "\" byte " << at - 7;
      buffer[at] = was;
      EXPECT_TRUE(watch.Changed()) << '"' << value << "\" byte " << at - 7 << " back";
      EXPECT_FALSE(watch.Changed()) << '"' << value << '"';
    }
    unsetenv("LC_ALL");
  }
}

// The watch compares the table's length and a few entries, not every entry: changes that keep
// the length (one name gone, another come) or move a watched entry must still show.
TEST(EnvWatch, SeesChangesThatKeepTheTableLength) {
  EnvGuard env;
  EnvGuard::Set("LANG", nullptr);
  EnvGuard::Set("UNWATCHED_FIRST", "1");
  EnvGuard::Set("UNWATCHED_SECOND", "2");
  linux_facts::EnvWatch watch{"LC_ALL", "LANG"};
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());

  unsetenv("UNWATCHED_FIRST");           // one entry fewer ...
  EnvGuard::Set("LANG", "de_DE.UTF-8");  // ... and one more: the same length
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());

  unsetenv("UNWATCHED_SECOND");  // LANG moves down one place, its value unchanged
  EnvGuard::Set("UNWATCHED_FIRST", "1");
  EXPECT_FALSE(watch.Changed());
  unsetenv("UNWATCHED_FIRST");
  EnvGuard::Set("LANG", "fr_FR.UTF-8");  // replaced where it stands
  EXPECT_TRUE(watch.Changed());
  unsetenv("LANG");
  EnvGuard::Set("UNWATCHED_SECOND", "2");  // gone, its place taken: the same length again
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());
  unsetenv("UNWATCHED_SECOND");
}

// Two loads cover one set value; a second one takes two loads of its own, or, too short or too
// long for them, is compared with its copy: a rewrite in place of any byte of either shows.
TEST(EnvWatch, SeesAnyByteOfEitherOfTwoValuesRewrittenInPlace) {
  EnvGuard env;
  const struct {
    const char *all;  // null: LC_ALL unset
    const char *lang;
  } cases[] = {
      {"de_DE.UTF-8", "C"},
      {"", ""},
      {"de_DE.UTF-8@euro", "fr"},
      {"de_DE.UTF-8", "fr"},
      {"C", "fr_FR.UTF-8"},
      {nullptr, "C"},
      {nullptr, ""},
      {nullptr, "de"},
      {nullptr, "de_DE.UTF-8@euro"},
  };
  for (const auto &c : cases) {
    static char all[64], lang[64];
    (void)std::snprintf(all, sizeof all, "LC_ALL=%s", c.all != nullptr ? c.all : "");
    (void)std::snprintf(lang, sizeof lang, "LANG=%s", c.lang);
    if (c.all != nullptr) putenv(all);
    putenv(lang);
    linux_facts::EnvWatch watch{"LC_ALL", "LANG"};
    ASSERT_TRUE(watch.Changed());
    ASSERT_FALSE(watch.Changed());
    for (char *buffer : {all, lang}) {
      if (buffer == all && c.all == nullptr) continue;
      const size_t start = std::strchr(buffer, '=') - buffer + 1;
      for (size_t at = start; at < start + std::strlen(buffer + start) + 1; ++at) {  // the terminator too
        const char was = buffer[at];
        buffer[at] = was == 'x' ? 'y' : 'x';
        EXPECT_TRUE(watch.Changed()) << buffer << " byte " << at - start;
        buffer[at] = was;
        EXPECT_TRUE(watch.Changed()) << buffer << " byte " << at - start << " back";
        EXPECT_FALSE(watch.Changed()) << buffer;
      }
    }
    unsetenv("LC_ALL");
    unsetenv("LANG");
  }
}

// A second set value is checked by its place in the table and its copy, as the first is.
TEST(EnvWatch, SeesASecondValueReplacedRemovedAndPutBack) {
  EnvGuard env;
  EnvGuard::Set("LC_ALL", "de_DE.UTF-8");
  EnvGuard::Set("LANG", "fr_FR.UTF-8");
  EnvGuard::Set("UNWATCHED_LAST", "1");
  linux_facts::EnvWatch watch{"LC_ALL", "LANG"};
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());
  EnvGuard::Set("LANG", "it_IT.UTF-8");  // replaced where it stands
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());
  unsetenv("LANG");
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());
  EnvGuard::Set("LANG", "it_IT.UTF-8");
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());
  unsetenv("UNWATCHED_LAST");
}

// With both watched entries where they were, a name gone from the end and a watched one come in
// its place keep the table's length and its terminator: its last entry tells.
TEST(EnvWatch, SeesAWatchedNameTakeThePlaceOfTheLastEntry) {
  EnvGuard env;
  EnvGuard::Set("LANG", "de_DE.UTF-8");
  EnvGuard::Set("UNWATCHED_LAST", "1");
  linux_facts::EnvWatch watch{"LC_ALL", "LANG"};
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());
  unsetenv("UNWATCHED_LAST");
  EnvGuard::Set("LC_ALL", "fr_FR.UTF-8");
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());
}

// The whole environment as it is, put back at the end of a test that replaces the table.
class WholeEnvironment {
 public:
  WholeEnvironment() {
    for (char **e = environ; e != nullptr && *e != nullptr; ++e) saved_.emplace_back(*e);
  }
  ~WholeEnvironment() {
    clearenv();
    for (const std::string &entry : saved_) {
      const size_t equals = entry.find('=');
      if (equals != std::string::npos)
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
  }
  WholeEnvironment(const WholeEnvironment &) = delete;
  WholeEnvironment &operator=(const WholeEnvironment &) = delete;

 private:
  std::vector<std::string> saved_;
};

// clearenv, a table of the program's own, and an entry written into an empty one.
TEST(EnvWatch, SeesTheTableReplaced) {
  EnvGuard env;
  const WholeEnvironment whole;
  EnvGuard::Set("LANG", "de_DE.UTF-8");
  linux_facts::EnvWatch watch{"LC_ALL", "LANG"};
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());
  ASSERT_EQ(clearenv(), 0);  // no table at all
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());
  EnvGuard::Set("LANG", "fr_FR.UTF-8");
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());

  static char *own[] = {nullptr, nullptr};
  environ = own;  // empty
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());
  static char entry[] = "LANG=ja_JP.UTF-8", same[] = "LANG=ja_JP.UTF-8";
  own[0] = entry;
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());
  own[0] = same;  // another entry of the same text
  EXPECT_FALSE(watch.Changed());
  own[0] = nullptr;
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());
  static char *other[] = {entry, nullptr};
  environ = other;
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());
}

}  // namespace
