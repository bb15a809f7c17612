// The Foundation messages the locale plug-in sends, through a plain message dispatcher.
// Every Core Foundation object is also a message receiver (the two are one object model).
#ifndef MACPLATFORM_FOUNDATION_H
#define MACPLATFORM_FOUNDATION_H

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct objc_object *id;
typedef struct objc_class *Class;
typedef const struct objc_selector *SEL;
#define nil ((id)0)

Class objc_getClass(const char *name);   // "NSAutoreleasePool", "NSUserDefaults"
SEL sel_registerName(const char *name);  // the same name gives the same selector
// Messages understood: NSAutoreleasePool alloc, init, release (pools nest; releasing one
// releases what was autoreleased into it); NSUserDefaults standardUserDefaults; the defaults
// object's objectForKey: and stringForKey: (nil for a value that is not a string); retain,
// release and autorelease on any object. A message to nil answers nil.
id objc_msgSend(id self, SEL op, ...);

typedef struct __CFString NSString;
extern NSString *const NSShortWeekDayNameArray;
extern NSString *const NSWeekDayNameArray;
extern NSString *const NSShortMonthNameArray;
extern NSString *const NSMonthNameArray;
extern NSString *const NSAMPMDesignation;
extern NSString *const NSPositiveCurrencyFormatString;
extern NSString *const NSNegativeCurrencyFormatString;
extern NSString *const NSInternationalCurrencyString;
extern NSString *const NSDecimalSeparator;
extern NSString *const NSThousandsSeparator;
extern NSString *const NSCurrencySymbol;

#ifdef __cplusplus
}
#endif

#endif
