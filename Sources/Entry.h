// The load path, and the values it leaves for the rest of the plug-in: written once while the
// host loads the module, only read afterwards.
#ifndef LOCALE_PLUGIN_ENTRY_H
#define LOCALE_PLUGIN_ENTRY_H

#include <CoreFoundation/CoreFoundation.h>

#include "host_interface.h"

extern "C" void REALPluginMain(REALResolver resolver);
void PluginEntry(void);
void LoadMacOSXSupport(void);
int32_t LoadFrameworkBundle(CFStringRef frameworkName, CFBundleRef *bundle);

extern uint32_t g_OSVersion;
extern CFBundleRef gCarbonBundle;  // loaded at start and kept for the life of the process
typedef CFLocaleRef (*CFLocaleCopyCurrentProc)(void);
typedef CFTypeRef (*CFLocaleGetValueProc)(CFLocaleRef, CFStringRef);
extern CFLocaleCopyCurrentProc ECFLocaleCopyCurrent;  // null below 10.3 or when not bound
extern CFLocaleGetValueProc ECFLocaleGetValue;

#endif
