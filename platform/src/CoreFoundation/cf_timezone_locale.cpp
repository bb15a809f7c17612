// The system time zone and the current locale, as far as the plug-in asks about them.
#include <new>

#include "linux_facts/linux_facts.h"
#include "mp/cf_types.h"
#include "mp/state.h"

namespace mp {
TimeZone::~TimeZone() {
  if (Object *o = AsObject(name)) Release(o);
}
}  // namespace mp

using namespace mp;

extern "C" {

const CFStringRef kCFLocaleUsesMetricSystem = __CFStringMakeConstantString("locale:uses metric");

// A C call: an allocation that fails gives what a failed creation gives, as no exception can
// pass the caller's frames.
CFTimeZoneRef CFTimeZoneCopySystem(void) try {
  const auto o = ReadSettings([](const State &s) { return s.timeZone; });
  if (o.set && !o.present) return nullptr;
  if (!CreationAllowed()) return nullptr;
  const std::string name = o.set ? o.value : linux_facts::ChooseTimeZone().name;
  String *s = NewString(name);
  return reinterpret_cast<CFTimeZoneRef>(
      static_cast<Object *>(new TimeZone(reinterpret_cast<CFStringRef>(static_cast<Object *>(s)))));
} catch (const std::bad_alloc &) {
  return nullptr;
}

CFStringRef CFTimeZoneGetName(CFTimeZoneRef tz) {
  auto *z = As<TimeZone>(tz, kTypeTimeZone);
  return z ? z->name : nullptr;
}

CFLocaleRef CFLocaleCopyCurrent(void) try {
  const auto o = ReadSettings([](const State &s) { return s.localeMetric; });
  if (o.set && !o.present) return nullptr;
  if (!CreationAllowed()) return nullptr;
  auto *l = new Locale();
  l->hasMetricValue = o.set ? o.value.valuePresent : true;
  l->usesMetric = o.set ? o.value.usesMetric : linux_facts::LocaleUsesMetric();
  return reinterpret_cast<CFLocaleRef>(static_cast<Object *>(l));
} catch (const std::bad_alloc &) {
  return nullptr;
}

CFTypeRef CFLocaleGetValue(CFLocaleRef locale, CFStringRef key) {
  auto *l = As<Locale>(locale, kTypeLocale);
  if (!l || !CFEqual(key, kCFLocaleUsesMetricSystem) || !l->hasMetricValue) return nullptr;
  return l->usesMetric ? kCFBooleanTrue : kCFBooleanFalse;
}

}  // extern "C"
