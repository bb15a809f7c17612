// LocaleInfo: the computer's name, the user's name and the system time zone's name.
#ifndef LOCALE_PLUGIN_IDENTITY_H
#define LOCALE_PLUGIN_IDENTITY_H

#include <CoreFoundation/CoreFoundation.h>

#include "host_interface.h"

REALstring GetComputerNamefunc(REALobject instance);
CFStringRef ReadMachineNameFromFile(void);  // owned by the caller, or null
REALstring GetUserNamefunc(REALobject instance, uint8_t useShortName);
REALstring GetTimeZoneNamefunc(REALobject instance);

#endif
