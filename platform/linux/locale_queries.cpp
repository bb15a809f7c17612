// Single facts of a locale, each kept until the variables it follows change.
#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/ulocdata.h>

#include <memory>
#include <mutex>

#include "linux_facts/linux_facts.h"
#include "linux_facts/locale_internal.h"

namespace linux_facts {
namespace {

// The first character between two fields of the short date pattern. Quoted text, spaces and
// invisible direction marks are passed over; a separator outside ASCII cannot stand in the
// one byte the caller has, so it gives the common "/".
char SeparatorOfPattern(const icu::UnicodeString &p) {
  bool quoted = false, seenField = false;
  for (int32_t i = 0; i < p.length(); ++i) {
    const UChar c = p.charAt(i);
    if (c == u'\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
      seenField = true;
      continue;
    }
    if (!seenField || u_isUWhiteSpace(c) || u_charType(c) == U_FORMAT_CHAR) continue;
    return c < 0x80 ? static_cast<char>(c) : '/';
  }
  return '/';
}

char ComputeDateSeparator(const std::string &icuId) {
  GiveIcuItsZone();
  std::unique_ptr<icu::DateFormat> df(
      icu::DateFormat::createDateInstance(icu::DateFormat::kShort, icu::Locale(icuId.c_str())));
  auto *sdf = dynamic_cast<icu::SimpleDateFormat *>(df.get());
  if (sdf == nullptr) return '/';
  icu::UnicodeString pattern;
  sdf->toPattern(pattern);
  return SeparatorOfPattern(pattern);
}

bool ComputeMetric(const std::string &icuId) {
  UErrorCode status = U_ZERO_ERROR;
  const UMeasurementSystem ms = ulocdata_getMeasurementSystem(icuId.c_str(), &status);
  // Only the US system is non-metric; the UK's mixed system counts as metric.
  return U_FAILURE(status) || ms != UMS_US;
}

std::mutex gLock;

}  // namespace

char DateSeparator() {
  static EnvWatch watch{"LC_ALL", "LC_TIME", "LANG"};
  static char cached = '/';
  std::lock_guard<std::mutex> lock(gLock);
  if (watch.Changed()) {
    const LocaleChoice time = ChooseLocale("LC_TIME");
    cached = time.cLocale ? '/' : ComputeDateSeparator(time.icuId);  // C's d_fmt is %m/%d/%y
  }
  return cached;
}

bool LocaleUsesMetric() {
  static EnvWatch watch{"LC_ALL", "LC_MEASUREMENT", "LANG"};
  static bool cached = true;
  std::lock_guard<std::mutex> lock(gLock);
  if (watch.Changed()) {
    const LocaleChoice measurement = ChooseLocale("LC_MEASUREMENT");
    cached = measurement.cLocale || ComputeMetric(measurement.icuId);  // C's measurement is 1, metric
  }
  return cached;
}

}  // namespace linux_facts
