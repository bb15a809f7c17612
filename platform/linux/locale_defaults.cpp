// The eleven user-defaults values, derived with ICU from the POSIX locale of each category.
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/numfmt.h>
#include <unicode/ucurr.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "linux_facts/currency_pattern.h"
#include "linux_facts/linux_facts.h"
#include "linux_facts/locale_internal.h"

namespace linux_facts {
namespace {

std::string Utf8(const icu::UnicodeString &s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::vector<std::string> Names(const icu::UnicodeString *names, int32_t count, int32_t first) {
  std::vector<std::string> out;
  for (int32_t i = first; i < count; ++i) out.push_back(Utf8(names[i]));
  return out;
}

void FillNames(LocaleDefaults &d, const icu::Locale &loc) {
  GiveIcuItsZone();
  UErrorCode status = U_ZERO_ERROR;
  const icu::DateFormatSymbols sym(loc, status);
  if (U_FAILURE(status)) return;
  // A name asked for by itself takes the stand-alone form, not the one inflected inside a date
  // ("gener", not "de gener").
  constexpr auto kAlone = icu::DateFormatSymbols::STANDALONE;
  constexpr auto kWide = icu::DateFormatSymbols::WIDE;
  constexpr auto kShort = icu::DateFormatSymbols::ABBREVIATED;
  int32_t n = 0;
  // Weekday arrays are indexed by the calendar's day numbers: element 0 is unused, Sunday is 1.
  const icu::UnicodeString *days = sym.getWeekdays(n, kAlone, kWide);
  d.weekDays = Names(days, n, 1);
  days = sym.getWeekdays(n, kAlone, kShort);
  d.shortWeekDays = Names(days, n, 1);
  const icu::UnicodeString *months = sym.getMonths(n, kAlone, kWide);
  d.months = Names(months, n, 0);
  months = sym.getMonths(n, kAlone, kShort);
  d.shortMonths = Names(months, n, 0);
  const icu::UnicodeString *ampm = sym.getAmPmStrings(n);
  d.amPm = Names(ampm, n, 0);
}

void FillSeparators(LocaleDefaults &d, const LocaleChoice &numeric) {
  if (numeric.cLocale) {  // glibc's C: a point and no grouping
    d.decimalSeparator = ".";
    d.thousandsSeparator.clear();
    return;
  }
  const icu::Locale loc(numeric.icuId.c_str());
  UErrorCode status = U_ZERO_ERROR;
  const icu::DecimalFormatSymbols sym(loc, status);
  if (U_FAILURE(status)) return;
  d.decimalSeparator = Utf8(sym.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
  d.thousandsSeparator = Utf8(sym.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
}

CurrencySpacing SpacingOf(const icu::DecimalFormatSymbols &sym, bool currencyAfterNumber) {
  UErrorCode status = U_ZERO_ERROR;
  CurrencySpacing s;
  s.currencyMatch = sym.getPatternForCurrencySpacing(UNUM_CURRENCY_MATCH, currencyAfterNumber, status);
  s.surroundingMatch =
      sym.getPatternForCurrencySpacing(UNUM_CURRENCY_SURROUNDING_MATCH, currencyAfterNumber, status);
  s.insert = sym.getPatternForCurrencySpacing(UNUM_CURRENCY_INSERT, currencyAfterNumber, status);
  return s;
}

// glibc's C locale has no currency and writes amounts as strfmon does there: 1234.50, -1234.50.
void FillCCurrency(LocaleDefaults &d) {
  CurrencyPatternInput in;
  in.pattern = u"0.00";
  in.minusSign = u"-";
  in.plusSign = u"+";
  in.hasCurrency = false;
  const CurrencyMasks masks = ConvertCurrencyPattern(in);
  d.positiveCurrencyFormat = masks.positive;
  d.negativeCurrencyFormat = masks.negative;
}

void FillCurrency(LocaleDefaults &d, const LocaleChoice &monetary) {
  if (monetary.cLocale) {
    FillCCurrency(d);
    return;
  }
  const icu::Locale loc(monetary.icuId.c_str());
  GiveIcuItsZone();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> nf(icu::NumberFormat::createCurrencyInstance(loc, status));
  auto *df = dynamic_cast<icu::DecimalFormat *>(nf.get());
  if (U_FAILURE(status) || df == nullptr) return;
  const icu::DecimalFormatSymbols &sym = *df->getDecimalFormatSymbols();

  CurrencyPatternInput in;
  df->toPattern(in.pattern);
  in.symbol = sym.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol);
  in.isoCode = sym.getSymbol(icu::DecimalFormatSymbols::kIntlCurrencySymbol);
  in.minusSign = sym.getSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol);
  in.plusSign = sym.getSymbol(icu::DecimalFormatSymbols::kPlusSignSymbol);
  in.digit = sym.getSymbol(icu::DecimalFormatSymbols::kZeroDigitSymbol).char32At(0);
  in.prefixSpacing = SpacingOf(sym, false);
  in.suffixSpacing = SpacingOf(sym, true);
  // The pattern's own decimals are generic; the currency decides (JPY has none).
  const std::u16string code(df->getCurrency());
  in.hasCurrency = !code.empty() && code != u"XXX";  // ICU's code for "no currency"
  UErrorCode digitsStatus = U_ZERO_ERROR;
  const int32_t digits = ucurr_getDefaultFractionDigits(code.c_str(), &digitsStatus);
  in.fractionDigits = U_SUCCESS(digitsStatus) ? digits : df->getMaximumFractionDigits();

  const CurrencyMasks masks = ConvertCurrencyPattern(in);
  d.positiveCurrencyFormat = masks.positive;
  d.negativeCurrencyFormat = masks.negative;
  if (in.hasCurrency) {
    d.internationalCurrency = Utf8(in.isoCode);
    d.currencySymbol = Utf8(in.symbol);
  }
}

std::unique_ptr<LocaleDefaults> Derive(const LocaleChoice &time, const LocaleChoice &numeric,
                                       const LocaleChoice &monetary) {
  auto d = std::make_unique<LocaleDefaults>();
  d->time = time;
  d->numeric = numeric;
  d->monetary = monetary;
  FillNames(*d, icu::Locale(time.icuId.c_str()));
  FillSeparators(*d, numeric);
  FillCurrency(*d, monetary);
  return d;
}

std::string KeyOf(const LocaleChoice &c) {
  return c.variable + '=' + c.locale + '\n';
}

// Taken on every read of the defaults and almost never contended: a flag costs one exchange
// where a mutex costs two library calls. A waiter yields while a snapshot is being derived.
class SpinLock {
 public:
  void lock() {
    while (held_.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

SpinLock gLock;
constexpr const char *kVariables[] = {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MONETARY", "LANG"};
EnvWatch gWatch{kVariables};
const LocaleDefaults *gCurrent = nullptr;
// Every snapshot made stays alive, so a reference handed out never dangles and going back to
// an earlier locale costs nothing; there are only as many as locale settings tried.
std::map<std::string, std::unique_ptr<LocaleDefaults>> gSnapshots;

// Called with the lock held, when the variables changed or on the first call.
[[gnu::noinline]] const LocaleDefaults &Choose() {
  const LocaleChoice time = ChooseLocale("LC_TIME");
  const LocaleChoice numeric = ChooseLocale("LC_NUMERIC");
  const LocaleChoice monetary = ChooseLocale("LC_MONETARY");
  const std::string key = KeyOf(time) + KeyOf(numeric) + KeyOf(monetary);
  std::unique_ptr<LocaleDefaults> &slot = gSnapshots[key];
  if (!slot) slot = Derive(time, numeric, monetary);
  gCurrent = slot.get();
  return *gCurrent;
}

}  // namespace

std::span<const char *const> LocaleDefaultsVariables() {
  return kVariables;
}

const LocaleDefaults &CurrentLocaleDefaults() {
  std::lock_guard<SpinLock> lock(gLock);
  if (gCurrent == nullptr) {
    gWatch.Changed();
    return Choose();
  }
  return gWatch.Changed() ? Choose() : *gCurrent;
}

}  // namespace linux_facts
