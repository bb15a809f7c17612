// LocaleInfo: names of days and months, separators and the AM/PM designators.
#ifndef LOCALE_PLUGIN_NAMES_AND_SEPARATORS_H
#define LOCALE_PLUGIN_NAMES_AND_SEPARATORS_H

#include "host_interface.h"

REALstring GetDayName(REALobject instance, int32_t dayNumber);
REALstring GetDayNameAbbrev(REALobject instance, int32_t dayNumber);
REALstring GetMonthName(REALobject instance, int32_t monthNumber);
REALstring GetMonthNameAbbrev(REALobject instance, int32_t monthNumber);
REALstring GetDateSeparator(REALobject instance);
REALstring GetDecimalPoint(REALobject instance);  // the instance is not read: null will do
REALstring GetThousandsSeparator(REALobject instance);
REALstring GetAMDesignator(REALobject instance);
REALstring GetPMDesignator(REALobject instance);

#endif
