// LocaleInfo: names of days and months, separators and the AM/PM designators.
#include "NamesAndSeparators.h"

#include <Carbon/Carbon.h>

#include "CocoaHelper/CocoaHelper.h"
#include "HostCalls.h"
#include "TextBridge.h"

// Element number - 1 of the names of that kind; numbers from 1 to lastIndex + 1 are valid.
// The unsigned test rejects 0 and every negative number with the numbers past the end.
static REALstring NameAt(int32_t kind, int32_t number, uint32_t lastIndex) {
  CFArrayRef names = GetDayOrMonthLocalizedNames(kind);
  if (!names) return nullptr;
  REALstring result = nullptr;
  // Number 1 becomes index 0, while 0 wraps to 4294967295 and fails the test below.
  uint32_t index = static_cast<uint32_t>(number) - 1u;
  if (index <= lastIndex) {
    result = CFStringToREALString(
        static_cast<CFStringRef>(CFArrayGetValueAtIndex(names, static_cast<CFIndex>(index))));
  }
  // The element is borrowed from the array, so the array goes only after the conversion has read
  // it.
  CFRelease(names);
  return result;
}

// Kinds 1 and 0 hold the full and the short day names, kinds 3 and 2 the full and the short month
// names.
REALstring GetDayName(REALobject, int32_t dayNumber) {
  return NameAt(1, dayNumber, 6);
}
REALstring GetDayNameAbbrev(REALobject, int32_t dayNumber) {
  return NameAt(0, dayNumber, 6);
}
REALstring GetMonthName(REALobject, int32_t monthNumber) {
  return NameAt(3, monthNumber, 11);
}
REALstring GetMonthNameAbbrev(REALobject, int32_t monthNumber) {
  return NameAt(2, monthNumber, 11);
}

// The index is not checked against the array's count, so the array must hold at least two entries.
static REALstring Designator(CFIndex index) {
  CFArrayRef designators = GetAMPMDesignation();
  if (!designators) return nullptr;
  REALstring result =
      CFStringToREALString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(designators, index)));
  CFRelease(designators);
  return result;
}

REALstring GetAMDesignator(REALobject) {
  return Designator(0);
}
REALstring GetPMDesignator(REALobject) {
  return Designator(1);
}

// Takes over the caller's reference and releases it, so pass only a string you own; null gives
// nil.
static REALstring Converted(CFStringRef text) {
  REALstring result = CFStringToREALString(text);
  if (text) CFRelease(text);
  return result;
}

REALstring GetDecimalPoint(REALobject) {
  return Converted(GetDecimalDigitsString());
}
REALstring GetThousandsSeparator(REALobject) {
  return Converted(GetThousandsSeparatorString());
}

REALstring GetDateSeparator(REALobject) {
  Handle intl = GetIntlResource(0);
  if (!intl) return nullptr;
  REALstring result = nullptr;
  // One byte is read from inside the resource, so the string is built before the release.
  if (*intl) result = BuildString(&reinterpret_cast<const Intl0Rec *>(*intl)->dateSep, 1);
  ReleaseResource(intl);
  return result;
}
