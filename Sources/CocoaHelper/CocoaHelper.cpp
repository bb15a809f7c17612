// Reads the user's locale conventions from Foundation's user defaults. Each reader runs in a
// pool of its own and retains the value before the pool goes, so the caller owns it.
#include "CocoaHelper/CocoaHelper.h"

#include <Foundation/Foundation.h>

namespace {

// Reaches Foundation from C++ by sending Objective-C messages through the runtime's C functions.
// The class pointers and selectors are looked up once, on the first read, and shared by later
// ones. The exported getters only choose a key; ReadArray or ReadString hands it to ReadDefault,
// which does the sending and returns a reference the caller must release.
struct Messages {
  Class pool = objc_getClass("NSAutoreleasePool");
  Class defaults = objc_getClass("NSUserDefaults");
  SEL alloc = sel_registerName("alloc");
  SEL init = sel_registerName("init");
  SEL standardUserDefaults = sel_registerName("standardUserDefaults");
  SEL objectForKey = sel_registerName("objectForKey:");
  SEL stringForKey = sel_registerName("stringForKey:");
  SEL retain = sel_registerName("retain");
  SEL release = sel_registerName("release");
};

const Messages &Foundation() {
  static const Messages messages;
  return messages;
}

id AsReceiver(Class c) {
  return reinterpret_cast<id>(c);
}

CFTypeRef ReadDefault(NSString *key, bool isString) {
  const Messages &m = Foundation();
  id pool = objc_msgSend(objc_msgSend(AsReceiver(m.pool), m.alloc), m.init);
  id defaults = objc_msgSend(AsReceiver(m.defaults), m.standardUserDefaults);
  // stringForKey: answers nil for a stored value that has no string form, while objectForKey:
  // returns the object whatever its class.
  id value = objc_msgSend(defaults, isString ? m.stringForKey : m.objectForKey, key);
  // The value may be held only by the pool, so releasing the pool first could leave a dangling
  // pointer. For an absent key value is nil, and a message to nil does nothing, so null reaches
  // the caller without a test here.
  objc_msgSend(value, m.retain);
  objc_msgSend(pool, m.release);
  return reinterpret_cast<CFTypeRef>(value);
}

CFArrayRef ReadArray(NSString *key) {
  return static_cast<CFArrayRef>(ReadDefault(key, false));
}
CFStringRef ReadString(NSString *key) {
  return static_cast<CFStringRef>(ReadDefault(key, true));
}

}  // namespace

CFArrayRef GetDayOrMonthLocalizedNames(int32_t kind) {
  NSString *key = kind == 0   ? NSShortWeekDayNameArray
                  : kind == 1 ? NSWeekDayNameArray
                  : kind == 2 ? NSShortMonthNameArray
                              : NSMonthNameArray;
  return ReadArray(key);
}

CFArrayRef GetAMPMDesignation(void) {
  return ReadArray(NSAMPMDesignation);
}
CFStringRef GetPositiveCurrencyFormatString(void) {
  return ReadString(NSPositiveCurrencyFormatString);
}
CFStringRef GetNegativeCurrencyFormatString(void) {
  return ReadString(NSNegativeCurrencyFormatString);
}
CFStringRef GetInternationalCurrencyString(void) {
  return ReadString(NSInternationalCurrencyString);
}
CFStringRef GetDecimalDigitsString(void) {
  return ReadString(NSDecimalSeparator);
}
CFStringRef GetThousandsSeparatorString(void) {
  return ReadString(NSThousandsSeparator);
}
CFStringRef GetCurrencySymbolString(void) {
  return ReadString(NSCurrencySymbol);
}
