// ICU finds its default zone, the first time a date format or calendar asks, through glibc's
// tzset and the host's own zone files: a TZ naming a FIFO hangs there, and under a system root
// the host's /etc/localtime would be read. Nothing here formats a time, so UTC serves.
#include <unicode/timezone.h>

#include <mutex>

#include "linux_facts/locale_internal.h"

namespace linux_facts {

void GiveIcuItsZone() {
  static std::once_flag once;
  std::call_once(once, [] { icu::TimeZone::adoptDefault(icu::TimeZone::getGMT()->clone()); });
}

}  // namespace linux_facts
