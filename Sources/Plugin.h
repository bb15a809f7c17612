// The plug-in's own functions and records, shared between its units (and its tests).
#ifndef LOCALE_PLUGIN_PLUGIN_H
#define LOCALE_PLUGIN_PLUGIN_H

#include <CoreFoundation/CoreFoundation.h>

#include "HostCalls.h"

// Entry and start-up
extern "C" void REALPluginMain(REALResolver resolver);
void PluginEntry(void);
void LoadMacOSXSupport(void);
int32_t LoadFrameworkBundle(CFStringRef frameworkName, CFBundleRef *bundle);

// Compared as hexadecimal digits: GetIsMetric treats values up to 0x103F as older than 10.4, which
// starts at 0x1040.
extern uint32_t g_OSVersion;
extern CFBundleRef gCarbonBundle;  // loaded at start and kept for the life of the process
// Follows the Copy rule: the caller releases the locale it gets.
typedef CFLocaleRef (*CFLocaleCopyCurrentProc)(void);
// Follows the Get rule: the value belongs to the locale, so it must be used before the locale is
// released.
typedef CFTypeRef (*CFLocaleGetValueProc)(CFLocaleRef, CFStringRef);
// This pointer or the next may be null; GetIsMetric then falls back to IsMetric().
extern CFLocaleCopyCurrentProc ECFLocaleCopyCurrent;
extern CFLocaleGetValueProc ECFLocaleGetValue;

// Registration records
extern REALmethodDefinition GetLabelStringdefn, GetLabelColordefn, GetSystemEncodingdefn;
extern REALclassDefinition LocaleInfoClass;
extern REALclassDefinition CurrencyFormater;  // registers "CurrencyFormatter"
// Declarations used by both class tables (one string each).
extern const char kDecimalPointDeclaration[];
extern const char kThousandsSeparatorDeclaration[];

// Text bridge
REALstring CFStringToREALString(CFStringRef string);

// Global methods
REALstring GetLabelString(int32_t labelNumber);
uint32_t GetLabelColor(int32_t labelNumber);
int32_t GetSystemEncodingfunc(void);

// LocaleInfo: identity
REALstring GetComputerNamefunc(REALobject instance);
// Looks up System, System, ComputerName in the preferences property list. The caller releases the
// result, which is null if the file cannot be read or a step is absent or of the wrong type.
CFStringRef ReadMachineNameFromFile(void);
REALstring GetUserNamefunc(REALobject instance, uint8_t useShortName);
REALstring GetTimeZoneNamefunc(REALobject instance);

// LocaleInfo: location and measurement
int32_t LocationGMTDelta(REALobject instance);
// Returns the top byte of the delta word unchanged, so 0x80 comes back as 128, not 1.
uint8_t LocationDlsFlag(REALobject instance);
// The stored fraction is scaled by 90, so 0.5 gives 45 degrees.
double readlocationlatitudefunc(REALobject instance);
// Also scaled by 90, not 180: the fraction type reaches beyond 1 in both directions, so -1.5 gives
// -135 degrees.
double readlocationlongitudefunc(REALobject instance);
uint8_t GetIsMetric(REALobject instance);

// LocaleInfo: names and separators
REALstring GetDayName(REALobject instance, int32_t dayNumber);
// Day numbers run from 1 to 7; others give nil.
REALstring GetDayNameAbbrev(REALobject instance, int32_t dayNumber);
REALstring GetMonthName(REALobject instance, int32_t monthNumber);
// Month numbers run from 1 to 12; others give nil.
REALstring GetMonthNameAbbrev(REALobject instance, int32_t monthNumber);
REALstring GetDateSeparator(REALobject instance);
REALstring GetDecimalPoint(REALobject instance);
REALstring GetThousandsSeparator(REALobject instance);
REALstring GetAMDesignator(REALobject instance);
REALstring GetPMDesignator(REALobject instance);

// CurrencyFormatter
struct CompiledCurrencyMask {
  int32_t compiled;
  REALstring suffix;
  REALstring prefix;
  int32_t decimals;
  REALstring fractionFormat;
  int32_t groupSize;
  int32_t lastGroupSize;
  int32_t groupIndex;
};

struct CurrencyFormatterData {
  REALstring positiveFormat;
  REALstring negativeFormat;
  REALstring positiveSign;
  REALstring negativeSign;
  REALstring decimalPoint;
  REALstring currencySymbol;
  REALstring thousandsSeparator;
  // Both masks are embedded by value, so a field added to CompiledCurrencyMask enlarges this
  // record twice.
  CompiledCurrencyMask positiveMask;
  CompiledCurrencyMask negativeMask;
};

// Pairs with CompileMask; the same struct may be compiled again afterwards, as the mask benchmark
// does in its loop.
void DisposeMask(CompiledCurrencyMask *mask);
// The mask may arrive uninitialised, as it does from the mask benchmark, so its old contents must
// not be read or released here.
void CompileMask(REALobject instance, CompiledCurrencyMask *mask, REALstring format);
REALstring FormatCurrency(REALobject instance, CompiledCurrencyMask *mask, double value);

void DefaultConstructor(REALobject instance);
void Destructor(REALobject instance);
REALstring PositiveCurrencyFormat(REALobject instance);
REALstring NegativeCurrencyFormat(REALobject instance);
REALstring GetCurrencyCode(REALobject instance);
REALstring CurrencySymbol(REALobject instance);
uint8_t GetPCurrencySymbolLeads(REALobject instance);
uint8_t GetNCurrencySymbolLeads(REALobject instance);
REALstring NegativeSign(REALobject instance);
REALstring PositiveSign(REALobject instance);
REALstring DecimalPoint(REALobject instance);
REALstring ThousandsSeparator(REALobject instance);
REALstring Format(REALobject instance, double value);
REALstring Format2(REALobject instance, double value, REALstring positiveFormat, REALstring negativeFormat);

#endif
