// LocaleInfo: the machine location the system keeps, and whether the locale measures metric.
#ifndef LOCALE_PLUGIN_LOCATION_H
#define LOCALE_PLUGIN_LOCATION_H

#include "host_interface.h"

int32_t LocationGMTDelta(REALobject instance);
uint8_t LocationDlsFlag(REALobject instance);
double readlocationlatitudefunc(REALobject instance);
double readlocationlongitudefunc(REALobject instance);
uint8_t GetIsMetric(REALobject instance);

#endif
