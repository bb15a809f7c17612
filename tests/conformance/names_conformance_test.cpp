// Day and month names through the plug-in, asked for one at a time as a host program asks: for
// every locale ICU knows with a region, ICU's stand-alone forms, not the forms a date inflects
// ("gener", not "de gener"; "январь", not "января").
#include <unicode/dtfmtsym.h>

#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "locale_environment.h"
#include "plugin_test_support.h"

namespace {

using Symbols = icu::DateFormatSymbols;

struct NameKind {
  const char *method;
  int32_t count;
  Symbols::DtWidthType width;
  bool days;
};
constexpr NameKind kKinds[] = {
    {"DayName", 7, Symbols::WIDE, true},
    {"DayNameAbbrev", 7, Symbols::ABBREVIATED, true},
    {"MonthName", 12, Symbols::WIDE, false},
    {"MonthNameAbbrev", 12, Symbols::ABBREVIATED, false},
};

// Name n (1-based, Sunday or January first) of a kind, in one context.
std::string IcuName(const Symbols &sym, const NameKind &kind, Symbols::DtContextType context, int32_t n) {
  int32_t count = 0;
  // Weekdays are indexed by the calendar's day numbers, Sunday 1; months from 0.
  const icu::UnicodeString *names =
      kind.days ? sym.getWeekdays(count, context, kind.width) : sym.getMonths(count, context, kind.width);
  const int32_t index = kind.days ? n : n - 1;
  std::string out;
  if (index < count) names[index].toUTF8String(out);
  return out;
}

struct Mismatch {
  std::string locale, call, plugin, icu;
};

class NamesConformance : public plugin_test::PluginTest {};

TEST_F(NamesConformance, NamesStandAloneAsIcuWritesThem) {
  LocaleEnvironment environment;
  host::LoadedPlugin *p = Load();
  ASSERT_NE(p, nullptr);

  int compared = 0;
  std::set<std::string> inflected;  // locales whose stand-alone names differ from those in a date
  std::vector<Mismatch> mismatches;
  std::set<std::string> mismatchedLocales;
  for (const std::string &id : LocalesWithRegion()) {
    UErrorCode status = U_ZERO_ERROR;
    const Symbols sym{icu::Locale(id.c_str()), status};
    ASSERT_TRUE(U_SUCCESS(status)) << id;
    LocaleEnvironment::Use(id);
    ++compared;
    for (const NameKind &kind : kKinds) {
      for (int32_t number = 1; number <= kind.count; ++number) {
        const std::string ours = plugin_test::Text(
            plugin_test::Call(*p, "LocaleInfo", kind.method, host::Value::OfInteger(number)));
        const std::string icu = IcuName(sym, kind, Symbols::STANDALONE, number);
        if (icu != IcuName(sym, kind, Symbols::FORMAT, number)) inflected.insert(id);
        if (ours != icu) {
          mismatchedLocales.insert(id);
          if (mismatches.size() < 12) {
            mismatches.push_back(
                {id, std::string(kind.method) + "(" + std::to_string(number) + ")", ours, icu});
          }
        }
      }
    }
  }

  std::cout << "names conformance: " << compared << " locales, " << inflected.size()
            << " with stand-alone names that differ from those inside a date, " << mismatchedLocales.size()
            << " mismatched\n";
  for (const Mismatch &m : mismatches) {
    std::cout << "  mismatch " << m.locale << " " << m.call << ": plug-in \"" << m.plugin << "\", ICU \""
              << m.icu << "\"\n";
  }
  EXPECT_GT(compared, 0);
  EXPECT_TRUE(mismatchedLocales.empty())
      << mismatchedLocales.size() << " locales differ, first " << *mismatchedLocales.begin();
  // The locales whose inflected forms showed the fault are among those where the forms differ.
  for (const char *id : {"ca_ES", "ru_RU", "pl_PL", "fi_FI", "cs_CZ", "el_GR"})
    EXPECT_EQ(inflected.count(id), 1u) << id;
}

}  // namespace
