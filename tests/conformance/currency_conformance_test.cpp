// Across every locale ICU knows with a region: the plug-in's CurrencyFormatter.Format, fed by
// the platform's ICU-derived user defaults, writes each amount as ICU's own currency formatter
// does for that locale. Where the host's rules differ from ICU's on purpose, the plug-in is held
// to ICU's rendering of what those rules mean instead: a currency without decimals truncates
// the whole part, and the host rounds the double's exact value where ICU rounds its shortest
// decimal half to even.
#include <unicode/dcfmtsym.h>
#include <unicode/numsys.h>
#include <unicode/unistr.h>
#include <unicode/unum.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "locale_environment.h"
#include "plugin_test_support.h"

namespace {

// The four amounts the comparison began with, then what users meet: every fraction from .01
// to .99, amounts that carry into a new group, decimal ties, and fractions that a currency
// without decimals drops.
std::vector<double> Amounts() {
  std::vector<double> amounts = {1234.25, -1234.25, 1234567, 0};
  auto add = [&](double a) {
    if (std::find(amounts.begin(), amounts.end(), a) == amounts.end()) amounts.push_back(a);
  };
  for (const char *whole : {"0", "1234"}) {
    for (int cents = 1; cents <= 99; ++cents) {
      char text[32];
      (void)std::snprintf(text, sizeof text, "%s.%02d", whole, cents);
      add(std::strtod(text, nullptr));  // the double nearest to what a user writes
    }
  }
  for (double a : {0.999, 9.995, 999.995, 9999.999, 999999.999, 999999.5, 0.125, 2.675, 1234.125, 1.5, 2.5,
                   -0.5, -0.99, -1234.5, -999.995, -999999.999})
    add(a);
  return amounts;
}
constexpr size_t kFirstAmounts = 4;
constexpr int kFirstAmountsFloor = 484;  // locales that matched ICU on the first four amounts

std::string Utf8(const icu::UnicodeString &s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::string Shown(double amount) {
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, amount, std::chars_format::fixed);
  return std::string(text, r.ptr);
}

std::string IcuText(UNumberFormat *fmt, double amount) {
  UChar buf[256];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = unum_formatDouble(fmt, amount, buf, 256, nullptr, &status);
  if (U_FAILURE(status)) return "<ICU error " + std::string(u_errorName(status)) + ">";
  return Utf8(icu::UnicodeString(buf, n));
}

// ICU writing the double's exact value, digit for digit, with the given formatter.
std::string IcuExactText(UNumberFormat *fmt, double amount) {
  char exact[128];
  const int n = std::snprintf(exact, sizeof exact, "%.80f", amount);
  UChar buf[256];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t len = unum_formatDecimal(fmt, exact, n, buf, 256, nullptr, &status);
  if (U_FAILURE(status)) return "<ICU error " + std::string(u_errorName(status)) + ">";
  return Utf8(icu::UnicodeString(buf, len));
}

// The shortest decimal of the amount stops one place after the currency's last, on a 5: ICU
// rounds that half to even, the host the exact value, which lies a little above or below.
bool IsDecimalTie(double amount, int digits) {
  const std::string text = Shown(std::fabs(amount));
  const size_t point = text.find('.');
  return point != std::string::npos && text.size() - point - 1 == static_cast<size_t>(digits) + 1 &&
         text.back() == '5';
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
  if (!grouping.empty() && IcuText(fmt, 1234567).find(grouping) != std::string::npos &&
      IcuText(fmt, 1234).find(grouping) == std::string::npos)
    return "minimum grouping digits";
  return "";
}

// What the plug-in is compared with for one locale.
struct Peer {
  UNumberFormat *format = nullptr;  // ICU's currency format, or its number format without a currency
  UNumberFormat *exact = nullptr;   // the same, rounding half away from zero
  int digits = 2;
  std::string currency;  // "" when the locale has none
  ~Peer() {
    if (exact) unum_close(exact);
    if (format) unum_close(format);
  }
};

// A locale without a currency (ICU's placeholder "XXX") writes amounts as plain numbers with
// the placeholder's decimals: ICU's number format is the peer there.
void MakePeer(const char *id, UNumberFormat *currencyFormat, Peer &peer) {
  UErrorCode status = U_ZERO_ERROR;
  UChar code[8] = {};
  unum_getTextAttribute(currencyFormat, UNUM_CURRENCY_CODE, code, 8, &status);
  peer.currency = Utf8(icu::UnicodeString(code));
  peer.digits = unum_getAttribute(currencyFormat, UNUM_MAX_FRACTION_DIGITS);
  if (peer.currency == "XXX") {
    peer.currency.clear();
    peer.format = unum_open(UNUM_DECIMAL, nullptr, 0, id, nullptr, &status);
    unum_setAttribute(peer.format, UNUM_MIN_FRACTION_DIGITS, peer.digits);
    unum_setAttribute(peer.format, UNUM_MAX_FRACTION_DIGITS, peer.digits);
  } else {
    peer.format = unum_clone(currencyFormat, &status);
  }
  peer.exact = unum_clone(peer.format, &status);
  unum_setAttribute(peer.exact, UNUM_ROUNDING_MODE, UNUM_ROUND_HALFUP);
  EXPECT_TRUE(U_SUCCESS(status)) << id << ": " << u_errorName(status);
}

struct Tally {
  int matched = 0;    // as ICU writes the amount
  int truncated = 0;  // as ICU writes the truncated amount: a currency without decimals
  int ties = 0;       // as ICU writes the double's exact value: a decimal tie
};

struct Mismatch {
  std::string locale;
  double amount;
  std::string plugin, icu;
};

std::string Joined(const std::vector<std::string> &items, size_t most) {
  std::string out;
  for (size_t i = 0; i < items.size() && i < most; ++i) out += (i ? " " : "") + items[i];
  if (items.size() > most) out += " ...";
  return out;
}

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

  const std::vector<double> amounts = Amounts();
  std::vector<Tally> tallies(amounts.size());
  int withRegion = 0, compared = 0;
  std::map<std::string, int> excluded{
      {"native digits", 0}, {"monetary separators differ", 0}, {"minimum grouping digits", 0}};
  std::vector<std::string> withoutCurrency;
  std::map<std::string, std::vector<std::string>> withoutDecimals;  // currency -> locales
  std::vector<Mismatch> mismatches;
  std::set<std::string> mismatchedLocales;

  for (const std::string &locale : LocalesWithRegion()) {
    const char *id = locale.c_str();
    ++withRegion;
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat *fmt = unum_open(UNUM_CURRENCY, nullptr, 0, id, nullptr, &status);
    ASSERT_TRUE(U_SUCCESS(status)) << id;
    const std::string reason = ExclusionOf(id, fmt);
    if (!reason.empty()) {
      ++excluded[reason];
      unum_close(fmt);
      continue;
    }
    Peer peer;
    MakePeer(id, fmt, peer);
    unum_close(fmt);
    ++compared;
    if (peer.currency.empty()) withoutCurrency.push_back(id);
    if (peer.digits == 0) withoutDecimals[peer.currency].push_back(id);

    LocaleEnvironment::Use(locale);
    // A new instance per locale: an instance keeps what it has read.
    REALobject instance = p->NewInstance(*cls);
    for (size_t a = 0; a < amounts.size(); ++a) {
      const double amount = amounts[a];
      std::vector<host::Value> args;
      args.push_back(host::Value::OfDouble(amount));
      host::Value result;
      std::string error;
      ASSERT_TRUE(p->Call(instance, *cls, *format, args, &result, &error)) << id << ": " << error;
      const std::string ours = plugin_test::Text(result);
      const std::string icu = IcuText(peer.format, amount);
      if (ours == icu) {
        ++tallies[a].matched;
      } else if (peer.digits == 0 && ours == IcuText(peer.format, std::trunc(amount))) {
        ++tallies[a].truncated;
      } else if (peer.digits > 0 && IsDecimalTie(amount, peer.digits) &&
                 ours == IcuExactText(peer.exact, amount)) {
        ++tallies[a].ties;
      } else {
        mismatchedLocales.insert(id);
        if (mismatches.size() < 12) mismatches.push_back({id, amount, ours, icu});
      }
    }
    p->ReleaseInstance(instance);
  }

  int excludedTotal = 0;
  for (const auto &[reason, count] : excluded) excludedTotal += count;
  std::cout << "currency conformance: " << withRegion << " locales with a region, " << compared
            << " compared, " << excludedTotal << " left out\n";
  for (const auto &[reason, count] : excluded)
    std::cout << "  left out (" << reason << "): " << count << "\n";
  std::cout << "  without a currency, compared with ICU's number format: " << withoutCurrency.size() << " ("
            << Joined(withoutCurrency, 8) << ")\n";
  for (const auto &[currency, locales] : withoutDecimals) {
    std::cout << "  " << currency << " has no decimals: " << locales.size() << " (" << Joined(locales, 6)
              << ")\n";
  }
  std::cout << "amount by amount: locales written as ICU writes the amount; + as ICU writes it truncated "
               "(no decimals); + as ICU writes the exact value (ties)\n";
  for (size_t a = 0; a < amounts.size(); ++a) {
    const Tally &t = tallies[a];
    std::printf("  %14s %4d", Shown(amounts[a]).c_str(), t.matched);
    if (t.truncated) std::printf("  + %d truncated", t.truncated);
    if (t.ties) std::printf("  + %d ties", t.ties);
    std::printf("\n");
  }
  (void)std::fflush(stdout);
  for (const Mismatch &m : mismatches) {
    std::cout << "  mismatch " << m.locale << " " << Shown(m.amount) << ": plug-in \"" << m.plugin
              << "\", ICU \"" << m.icu << "\"\n";
  }

  EXPECT_GT(compared, 0);
  EXPECT_TRUE(mismatchedLocales.empty())
      << mismatchedLocales.size() << " locales differ, first " << *mismatchedLocales.begin();
  for (size_t a = 0; a < kFirstAmounts; ++a)
    EXPECT_GE(tallies[a].matched, kFirstAmountsFloor) << Shown(amounts[a]);
  for (const char *currency : {"JPY", "KRW", "ISK", "CLP", "XOF"})
    EXPECT_FALSE(withoutDecimals[currency].empty()) << currency << " is among the locales compared";
}

}  // namespace
