// A currency comes only from a region ICU lists. Every two-letter region code, listed or not,
// with a few languages, and every ICU locale that names a region, through the plug-in's
// CurrencyCode as a host program reads it.
#include <unicode/region.h>
#include <unicode/ucurr.h>
#include <unicode/uloc.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "locale_environment.h"
#include "plugin_test_support.h"

namespace {

// What ICU lists as regions: ISO 3166 codes and UN M.49 areas and groupings, the unknown
// region "ZZ" and the deprecated codes left out.
std::set<std::string> ListedRegions() {
  std::set<std::string> listed;
  for (const char *const *code = uloc_getISOCountries(); *code != nullptr; ++code) listed.insert(*code);
  for (URegionType type : {URGN_TERRITORY, URGN_WORLD, URGN_CONTINENT, URGN_SUBCONTINENT, URGN_GROUPING}) {
    UErrorCode status = U_ZERO_ERROR;
    icu::StringEnumeration *all = icu::Region::getAvailable(type, status);
    if (U_FAILURE(status) || all == nullptr) continue;
    while (const char *code = all->next(nullptr, status)) listed.insert(code);
    delete all;
  }
  return listed;
}

std::string RegionOf(const std::string &id) {
  char country[ULOC_COUNTRY_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_getCountry(id.c_str(), country, sizeof country, &status);
  return country;
}

class RegionConformance : public plugin_test::PluginTest {
 protected:
  // CurrencyFormatter.CurrencyCode under LANG=locale, from an instance of its own (an instance
  // keeps what it has read); "" for nil.
  std::string CurrencyCode(host::LoadedPlugin &p, const std::string &locale) {
    LocaleEnvironment::Use(locale);
    const host::RegisteredClass *cls = p.FindClass("CurrencyFormatter");
    REALobject instance = p.NewInstance(*cls);
    host::Value result;
    std::string error;
    EXPECT_TRUE(p.Call("CurrencyFormatter", "CurrencyCode", {}, &result, &error)) << error;
    p.ReleaseInstance(instance);
    return result.string == nullptr ? std::string() : plugin_test::Text(result);
  }
};

TEST_F(RegionConformance, NoCurrencyFromARegionIcuDoesNotList) {
  LocaleEnvironment environment;
  host::LoadedPlugin *p = Load();
  ASSERT_NE(p, nullptr);
  const std::set<std::string> listed = ListedRegions();
  ASSERT_GT(listed.size(), 250u);
  ASSERT_EQ(listed.count("ZZ"), 0u);

  int withCurrency = 0, without = 0;
  std::vector<std::string> wrong;
  for (const char *language : {"de", "en", "fr", "ja"}) {
    for (char a = 'A'; a <= 'Z'; ++a) {
      for (char b = 'A'; b <= 'Z'; ++b) {
        const std::string region{a, b};
        const std::string locale = std::string(language) + "_" + region;
        const std::string code = CurrencyCode(*p, locale);
        if (code.empty()) {
          ++without;
        } else {
          ++withCurrency;
          if (listed.count(region) == 0) {
            std::string entry = locale;
            entry += " ";
            entry += code;
            wrong.push_back(entry);
          }
        }
      }
    }
  }
  std::string shownWrong;
  for (const std::string &w : wrong) shownWrong += " " + w;
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " unlisted regions with a currency:" << shownWrong;
  // Most listed territories have a currency of their own.
  EXPECT_GT(withCurrency, 4 * 200);
  std::printf("two-letter codes: %d with a currency, %d without\n", withCurrency, without);

  // Every ICU locale with a region: the region is listed, and the currency is ICU's for it.
  int locales = 0;
  for (const std::string &id : LocalesWithRegion()) {
    SCOPED_TRACE(id);
    ++locales;
    EXPECT_EQ(listed.count(RegionOf(id)), 1u);
    UChar icu[4] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucurr_forLocale(id.c_str(), icu, 4, &status);
    std::string expected;
    if (U_SUCCESS(status) && length == 3 && icu[0] != u'X') {
      for (int32_t i = 0; i < length; ++i) expected += static_cast<char>(icu[i]);
    }
    if (!expected.empty()) {
      EXPECT_EQ(CurrencyCode(*p, id), expected);
    }
  }
  EXPECT_GT(locales, 500);
}

}  // namespace
