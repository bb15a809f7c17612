// Settings of the simulated system, and what tests need to see inside it. Plain C so that
// rbhost, tests and benchmarks share it. Every setting starts at the real system's answer.
//
// Threads: every function here may be called from any thread while other threads call the
// platform; a change is seen by every call that starts after it returns, and a call running
// meanwhile answers from the setting before or the one after, never a mix. This is the way to
// change the locale or zone while other threads run (setenv while they read is the program's
// own race, as glibc says of getenv). Texts returned are UTF-8 and belong to the platform.
#ifndef MACPLATFORM_SETTINGS_H
#define MACPLATFORM_SETTINGS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Back to the defaults below, overrides cleared, logs emptied and off, no fault armed.
void MPSettingsReset(void);

// Gestalt "sysv": the version word (default 0x1058), and whether Gestalt fails (default no).
void MPSetSystemVersion(uint32_t versionWord);
void MPSetGestaltFails(int fails);

// Folder holding Carbon.framework. NULL: the one laid out beside the platform library.
// MPFrameworksFolder's text stays valid until the folder is set again.
void MPSetFrameworksFolder(const char *path);
const char *MPFrameworksFolder(void);

// Absolute paths that the platform reads (preferences.xml, /etc/...) are looked up under
// this folder. NULL or "/": the real root.
void MPSetSystemRoot(const char *dir);

// The locale of every category and the time zone, chosen over the environment as LC_ALL and TZ
// would be (rbhost's --locale and --tz). label is where the user set it ("--locale", "--tz"):
// warnings and MPLocaleSource / MPTimeZoneSource name it as the source. A NULL or empty name
// (for the zone: a NULL or empty label) lets the environment decide again; an empty zone name
// with a label is an empty TZ, UTC.
void MPSetLocale(const char *name, const char *label);
void MPSetTimeZone(const char *name, const char *label);

// User defaults: an optional XML property list layered over the locale's values. With
// only != 0 the locale layer is off, so a key the file lacks is absent. NULL: no file.
void MPSetDefaultsFile(const char *path, int only);

// Checks a user-defaults file as the platform would read it, for its user. NULL when the file
// is a property-list dictionary; then each key the platform does not read, and each value of
// a kind the plug-in cannot use (it reads such a value as absent), is reported in one line
// through problem when that is not NULL: "NSPositiveCurrencyFormatString should be a string,
// not an integer", "NSDateFormat is not a key the platform reads". Otherwise a one-line reason
// the file cannot be used ("no such file", "a directory, not a file", "line 3, column 7:
// mismatched tag", "the top value is an array, not a dictionary"), valid until the next call
// on the same thread.
typedef void (*MPWarningHandler)(const char *message, void *context);
const char *MPCheckDefaultsFile(const char *path, MPWarningHandler problem, void *context);

// Labels: replace one of the eight (0 to 7) with a name of 0 to 255 bytes and a colour.
void MPSetLabel(int labelNumber, const unsigned char *name, size_t nameLength, uint16_t red, uint16_t green,
                uint16_t blue);

// Overrides of the system's own answers. present == 0 makes the call answer nothing
// (null, no name); each Clear goes back to the real system.
void MPOverrideMachineName(int present, const char *utf8);
void MPOverrideUserName(int present, const char *shortNameUtf8, const char *fullNameUtf8);
void MPOverrideClassicName(int present, const unsigned char *bytes, size_t length);  // "STR " -16413 text
void MPOverrideTimeZone(int present, const char *name);  // "" gives a zone whose name is empty
void MPOverrideLocation(int32_t latitude, int32_t longitude, int32_t gmtDeltaWord);
// Intl resource 0: present == 0 gives a null handle, empty != 0 a handle with no data.
void MPOverrideIntlResource(int present, int empty, char dateSeparator);
// IsMetric's own answer (Carbon), and the locale path: locale present, value present, value.
void MPOverrideCarbonMetric(int isMetric);
void MPOverrideLocaleMetric(int localePresent, int valuePresent, int usesMetric);
void MPClearOverrides(void);

// The next CFStringGetCString calls fail, as for text that cannot be converted.
void MPSetStringConversionFails(int fails);

// Core Foundation accounting. Immortal objects (constant strings, booleans) are not counted.
long MPLiveObjectCount(void);     // objects made and not yet freed
long MPCreatedObjectCount(void);  // objects made since the process started
// The Nth Create or Copy call from now (1-based) answers null; 0 turns it off.
void MPFailCreationAt(long n);

// Event log of the platform calls made by the plug-in, for tests that prove an order:
// "objc NSAutoreleasePool alloc", "objc init", "objc NSUserDefaults standardUserDefaults",
// "objc objectForKey: NSWeekDayNameArray", "objc retain", "objc release",
// "CFRelease CFURL", "CFRelease CFData", "CFRelease CFDictionary", "CFRetain CFString", ...
void MPEventLogEnable(int on);
void MPEventLogClear(void);
size_t MPEventLogCount(void);
const char *MPEventLogEntry(size_t index);  // valid until the log changes

// Besides those above: "Gestalt", "FSFindFolder", "CFBundleCreate", "CFBundleLoadExecutable",
// "CFBundleGetFunctionPointerForName NAME", "GetResource", "GetIntlResource", "HLock",
// "HUnlock", "ReleaseResource", "objc autorelease", "objc stringForKey: KEY", "objc drain".

// Autorelease pools alive now.
long MPLivePoolCount(void);

// Resource handles (GetResource, GetIntlResource) not yet given back with ReleaseResource.
long MPLiveHandleCount(void);

// Where the platform takes the user's locale and time zone from, for reports. name: as the
// user gave it ("de_DE.UTF-8", "Europe/Paris"), or the fallback ("C", "UTC"); source: what
// gave it ("LC_ALL", "LANG", "TZ", "/etc/localtime", the label of MPSetLocale or MPSetTimeZone,
// ...; "" for the built-in default);
// known == 0: the platform has no data for the name and uses the fallback; unknownRegion: for a
// locale, the region it has no data for ("ZZ" of "de_ZZ": the language's data, no currency),
// else "". The texts stay valid until the next call of the same function.
typedef struct MPSource {
  const char *name;
  const char *source;
  int known;
  const char *unknownRegion;
} MPSource;
// category: "LC_TIME", "LC_NUMERIC", "LC_MONETARY", "LC_MEASUREMENT" or "LC_CTYPE".
void MPLocaleSource(const char *category, MPSource *out);
void MPTimeZoneSource(MPSource *out);
// The zone database folder (TZDIR, else /usr/share/zoneinfo) when it is not a folder under
// the system root, so that no zone can be found at all; NULL when it is there. The text stays
// valid until the next call.
const char *MPMissingZoneFolder(void);

// Warnings for the user (an unknown locale or zone, a defaults file that could not be read
// again). Each distinct message (UTF-8, valid only during the call) is handed over once per
// process (MPSettingsReset forgets them), without a program-name prefix and without a newline,
// on the thread that met it (so the handler may be called from several threads at once). NULL
// (the default, and after MPSettingsReset): each is written once to standard error as
// "MacPlatform: MESSAGE"; a program that wants none sets a handler that does nothing.
void MPSetWarningHandler(MPWarningHandler handler, void *context);

#ifdef __cplusplus
}
#endif

#endif
