// The CurrencyFormatter instance: its record, construction, destruction and the properties
// that read the user's currency conventions once per instance and keep them.
#include "CurrencyFormatter/CurrencyFormatterObject.h"

#include <string.h>

#include "CocoaHelper/CocoaHelper.h"
#include "CurrencyFormatter/AsciiString.h"
#include "CurrencyFormatter/CurrencyFormatterClass.h"
#include "HostCalls.h"
#include "NamesAndSeparators.h"
#include "TextBridge.h"

// Gives each formatter instance its own cache of the user's currency conventions. The constructor
// zeroes the record, so a nil field means "not read yet"; the first getter call that needs a field
// fills it and later calls reuse it, so an instance does not notice a preference changed
// afterwards. A filled field holds one reference until Destructor gives it up, apart from those
// handed to callers. The currency code is not cached and is read on each call.
static CurrencyFormatterData *DataOf(REALobject instance) {
  return static_cast<CurrencyFormatterData *>(REALGetClassData(instance, &CurrencyFormater));
}

// A user default converted once into *field; every caller gets its own lock.
static REALstring CachedDefault(REALstring *field, CFStringRef (*reader)(void)) {
  // An absent default leaves the field nil, so the next call asks again. The null test also guards
  // CFRelease, which must not be given null.
  if (!*field) {
    CFStringRef value = reader();
    if (value) {
      *field = CFStringToREALString(value);
      CFRelease(value);
    }
  }
  LockString(*field);
  return *field;
}

// A LocaleInfo separator, whose fresh reference becomes the instance's.
static REALstring CachedSeparator(REALstring *field, REALstring (*reader)(REALobject)) {
  if (!*field) *field = reader(nullptr);
  LockString(*field);
  return *field;
}

void DefaultConstructor(REALobject instance) {
  // Zero also sets compiled to 0 in both masks, which is how Format knows to compile them on first
  // use.
  memset(DataOf(instance), 0, sizeof(CurrencyFormatterData));
}

void Destructor(REALobject instance) {
  CurrencyFormatterData *data = DataOf(instance);
  UnlockString(data->positiveFormat);
  UnlockString(data->negativeFormat);
  UnlockString(data->positiveSign);
  UnlockString(data->negativeSign);
  UnlockString(data->decimalPoint);
  UnlockString(data->currencySymbol);
  UnlockString(data->thousandsSeparator);
  // Format compiles a mask only when an amount of its sign arrives, so either may be unused. One
  // whose compile failed was already emptied and is back at 0.
  if (data->negativeMask.compiled > 0) DisposeMask(&data->negativeMask);
  if (data->positiveMask.compiled > 0) DisposeMask(&data->positiveMask);
}

REALstring PositiveCurrencyFormat(REALobject instance) {
  return CachedDefault(&DataOf(instance)->positiveFormat, GetPositiveCurrencyFormatString);
}

REALstring NegativeCurrencyFormat(REALobject instance) {
  return CachedDefault(&DataOf(instance)->negativeFormat, GetNegativeCurrencyFormatString);
}

REALstring CurrencySymbol(REALobject instance) {
  return CachedDefault(&DataOf(instance)->currencySymbol, GetCurrencySymbolString);
}

REALstring GetCurrencyCode(REALobject) {
  CFStringRef code = GetInternationalCurrencyString();
  if (!code) return nullptr;
  REALstring result = CFStringToREALString(code);
  CFRelease(code);
  return result;
}

REALstring NegativeSign(REALobject instance) {
  CurrencyFormatterData *data = DataOf(instance);
  // Always an ASCII hyphen, not a user setting; CompileMask puts it wherever a mask has "-".
  if (!data->negativeSign) data->negativeSign = BuildAsciiString("-", 1);
  LockString(data->negativeSign);
  return data->negativeSign;
}

REALstring PositiveSign(REALobject instance) {
  CurrencyFormatterData *data = DataOf(instance);
  LockString(data->positiveSign);  // never filled: nil
  return data->positiveSign;
}

REALstring DecimalPoint(REALobject instance) {
  return CachedSeparator(&DataOf(instance)->decimalPoint, GetDecimalPoint);
}

REALstring ThousandsSeparator(REALobject instance) {
  return CachedSeparator(&DataOf(instance)->thousandsSeparator, GetThousandsSeparator);
}

// The symbol leads when the format's first "$" stands before its first "0".
static uint8_t SymbolLeads(REALstring format) {
  REALstring dollar = BuildAsciiString("$", 1);
  REALstring zero = BuildAsciiString("0", 1);
  int32_t dollarAt = InStr(0, format, dollar);
  int32_t zeroAt = InStr(0, format, zero);
  // Uses up the reference the caller passed in, which both callers take fresh from a format
  // getter.
  UnlockString(format);
  UnlockString(dollar);
  UnlockString(zero);
  // Positions count from 1: "$#,##0.00" gives 1 < 6, so 1; "#,##0.00 $" gives 10 < 5, so 0.
  return dollarAt < zeroAt ? 1 : 0;
}

uint8_t GetPCurrencySymbolLeads(REALobject instance) {
  return SymbolLeads(PositiveCurrencyFormat(instance));
}

uint8_t GetNCurrencySymbolLeads(REALobject instance) {
  return SymbolLeads(NegativeCurrencyFormat(instance));
}
