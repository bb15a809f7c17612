// Platform text to host strings.
#ifndef LOCALE_PLUGIN_TEXT_BRIDGE_H
#define LOCALE_PLUGIN_TEXT_BRIDGE_H

#include <CoreFoundation/CoreFoundation.h>

#include "host_interface.h"

// A new UTF-16 host string of the text, with one reference for the caller; nil for null or
// empty text. The input is only read: neither retained nor released.
REALstring CFStringToREALString(CFStringRef string);

#endif
