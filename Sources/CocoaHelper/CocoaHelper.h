// The user's locale conventions as Foundation's user defaults hold them. Each result carries
// one reference for the caller (CFRelease when done), or is null when the key is absent.
#ifndef LOCALE_PLUGIN_COCOA_HELPER_H
#define LOCALE_PLUGIN_COCOA_HELPER_H

#include <CoreFoundation/CoreFoundation.h>

CFArrayRef GetDayOrMonthLocalizedNames(int32_t kind);  // 0 short days, 1 days, 2 short months, else months
CFArrayRef GetAMPMDesignation(void);
CFStringRef GetPositiveCurrencyFormatString(void);
CFStringRef GetNegativeCurrencyFormatString(void);
CFStringRef GetInternationalCurrencyString(void);
CFStringRef GetDecimalDigitsString(void);  // the decimal separator
CFStringRef GetThousandsSeparatorString(void);
CFStringRef GetCurrencySymbolString(void);

#endif
