// LocaleInfo: the machine location the system keeps, and whether the locale measures metric.
#include "Location.h"

#include <Carbon/Carbon.h>

#include "Entry.h"
#include "HostCalls.h"

double readlocationlatitudefunc(REALobject) {
  MachineLocation location;
  ReadLocation(&location);
  return Frac2X(location.latitude) * 90.0;
}

double readlocationlongitudefunc(REALobject) {
  MachineLocation location;
  ReadLocation(&location);
  return Frac2X(location.longitude) * 90.0;
}

// The low 24 bits of the delta word, a signed number of seconds; the top byte is the DST flag.
int32_t LocationGMTDelta(REALobject) {
  MachineLocation location;
  ReadLocation(&location);
  uint32_t delta = static_cast<uint32_t>(BitAnd(location.gmtDelta, 0x00FFFFFF));
  if (delta & 0x00800000) delta += 0xFF000000u;
  return static_cast<int32_t>(delta);
}

uint8_t LocationDlsFlag(REALobject) {
  MachineLocation location;
  ReadLocation(&location);
  return static_cast<uint8_t>(static_cast<uint32_t>(location.gmtDelta) >> 24);
}

// From 10.4 on the current locale answers; where it cannot, the older query still does.
uint8_t GetIsMetric(REALobject) {
  CFLocaleCopyCurrentProc copyCurrent = HOST_SLOT_LOAD(ECFLocaleCopyCurrent);
  CFLocaleGetValueProc getValue = HOST_SLOT_LOAD(ECFLocaleGetValue);
  if (HOST_SLOT_LOAD(g_OSVersion) <= 0x103F || !copyCurrent || !getValue) return IsMetric();
  CFLocaleRef locale = copyCurrent();
  if (!locale) return IsMetric();
  CFTypeRef usesMetric = getValue(locale, CFSTR("locale:uses metric"));
  bool known = usesMetric != nullptr;
  Boolean answer = known ? CFBooleanGetValue(static_cast<CFBooleanRef>(usesMetric)) : 0;
  CFRelease(locale);
  return known ? answer : IsMetric();
}
