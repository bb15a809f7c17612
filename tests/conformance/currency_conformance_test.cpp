// Across every locale ICU knows with a region: the plug-in's CurrencyFormatter.Format, fed by
// the platform's ICU-derived user defaults, writes amounts exactly as ICU's own currency
// formatter does for that locale.
#include <stdlib.h>
#include <unicode/dcfmtsym.h>
#include <unicode/numsys.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/unum.h>

#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugin_test_support.h"

namespace {

constexpr double kAmounts[] = {1234.25, -1234.25, 1234567, 0};

// The locale variables, cleared for the run and put back afterwards.
class LocaleEnvironment {
 public:
  LocaleEnvironment() {
    for (const char *name : kNames) {
      const char *v = getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(name);
    }
  }
  ~LocaleEnvironment() {
    for (const auto &[name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  static constexpr const char *kNames[] = {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MONETARY", "LANG"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::string Utf8(const icu::UnicodeString &s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::string IcuCurrencyText(UNumberFormat *fmt, double amount) {
  UChar buf[256];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = unum_formatDouble(fmt, amount, buf, 256, nullptr, &status);
  if (U_FAILURE(status)) return "<ICU error " + std::string(u_errorName(status)) + ">";
  return Utf8(icu::UnicodeString(buf, n));
}

// Why a locale is left out, or empty when it is compared.
std::string ExclusionOf(const char *id, UNumberFormat *fmt) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale loc(id);
  std::unique_ptr<icu::NumberingSystem> ns(icu::NumberingSystem::createInstance(loc, status));
  // The host's Format writes ASCII digits; ICU writes these locales' own.
  if (U_FAILURE(status) || ns->isAlgorithmic() || ns->getDescription() != icu::UnicodeString(u"0123456789"))
    return "native digits";
  const icu::DecimalFormatSymbols sym(loc, status);
  using S = icu::DecimalFormatSymbols;
  // The plug-in has one decimal point and one thousands separator for every number.
  if (sym.getSymbol(S::kMonetarySeparatorSymbol) != sym.getSymbol(S::kDecimalSeparatorSymbol) ||
      sym.getSymbol(S::kMonetaryGroupingSeparatorSymbol) != sym.getSymbol(S::kGroupingSeparatorSymbol))
    return "monetary separators differ";
  // A mask groups every number it renders; these locales leave a lone four-digit group
  // unseparated (two minimum grouping digits), which no mask can say.
  const std::string grouping = Utf8(sym.getSymbol(S::kMonetaryGroupingSeparatorSymbol));
  if (!grouping.empty() && IcuCurrencyText(fmt, 1234567).find(grouping) != std::string::npos &&
      IcuCurrencyText(fmt, 1234).find(grouping) == std::string::npos)
    return "minimum grouping digits";
  return "";
}

struct Mismatch {
  std::string locale;
  double amount;
  std::string plugin, icu;
};

class CurrencyConformance : public plugin_test::PluginTest {};

TEST_F(CurrencyConformance, FormatWritesWhatIcuWrites) {
  LocaleEnvironment environment;
  host::LoadedPlugin *p = Load();
  ASSERT_NE(p, nullptr);
  const host::RegisteredClass *cls = p->FindClass("CurrencyFormatter");
  ASSERT_NE(cls, nullptr);
  const host::RegisteredMethod *format = nullptr;
  for (const host::RegisteredMethod &m : cls->methods)
    if (m.declaration.name == "Format" && m.declaration.parameters.size() == 1) format = &m;
  ASSERT_NE(format, nullptr);

  int compared = 0, matched = 0;
  std::map<std::string, int> excluded{
      {"native digits", 0}, {"monetary separators differ", 0}, {"minimum grouping digits", 0}};
  std::vector<Mismatch> mismatches;
  std::vector<std::string> mismatchedLocales;

  for (int32_t i = 0, n = uloc_countAvailable(); i < n; ++i) {
    const char *id = uloc_getAvailable(i);
    char country[ULOC_COUNTRY_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getCountry(id, country, sizeof country, &status);
    if (U_FAILURE(status) || country[0] == '\0') continue;

    UNumberFormat *fmt = unum_open(UNUM_CURRENCY, nullptr, 0, id, nullptr, &status);
    ASSERT_TRUE(U_SUCCESS(status)) << id;
    const std::string reason = ExclusionOf(id, fmt);
    if (!reason.empty()) {
      ++excluded[reason];
      unum_close(fmt);
      continue;
    }

    setenv("LANG", (std::string(id) + ".UTF-8").c_str(), 1);
    // A new instance per locale: an instance keeps what it has read.
    REALobject instance = p->NewInstance(*cls);
    bool allMatch = true;
    for (double amount : kAmounts) {
      std::vector<host::Value> args;
      args.push_back(host::Value::OfDouble(amount));
      host::Value result;
      std::string error;
      ASSERT_TRUE(p->Call(instance, *cls, *format, args, &result, &error)) << id << ": " << error;
      const std::string ours = plugin_test::Text(result);
      const std::string icu = IcuCurrencyText(fmt, amount);
      if (ours != icu) {
        allMatch = false;
        if (mismatches.size() < 12) mismatches.push_back({id, amount, ours, icu});
      }
    }
    p->ReleaseInstance(instance);
    unum_close(fmt);
    ++compared;
    if (allMatch)
      ++matched;
    else
      mismatchedLocales.push_back(id);
  }

  int excludedTotal = 0;
  std::cout << "currency conformance: " << compared << " locales compared, " << matched << " matched, "
            << mismatchedLocales.size() << " mismatched\n";
  for (const auto &[reason, count] : excluded) {
    std::cout << "  excluded (" << reason << "): " << count << "\n";
    excludedTotal += count;
  }
  std::cout << "  excluded in all: " << excludedTotal << "\n";
  for (const Mismatch &m : mismatches)
    std::cout << "  mismatch " << m.locale << " " << m.amount << ": plug-in \"" << m.plugin << "\", ICU \""
              << m.icu << "\"\n";
  EXPECT_GT(compared, 0);
  EXPECT_TRUE(mismatchedLocales.empty())
      << mismatchedLocales.size() << " locales differ, first " << mismatchedLocales.front();
}

}  // namespace
