// What the Linux system says, in plain C++ types. The Mac-named calls of the platform
// library are thin wrappers over these; nothing here knows Core Foundation.
#ifndef MACPLATFORM_LINUX_FACTS_H
#define MACPLATFORM_LINUX_FACTS_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace linux_facts {

// Which POSIX locale a category is taken from, and why.
struct LocaleChoice {
  std::string locale;    // as written in the variable, e.g. "de_DE.UTF-8"; "C" when none is set
  std::string variable;  // "LC_ALL", "LC_TIME", ..., "LANG", a chosen locale's label, or "" for C
  std::string icuId;     // the ICU locale id derived from it, e.g. "de_DE"; "en_US_POSIX" for C
  bool known = true;     // false: ICU has no data for the locale, so icuId is the C locale's
  bool cLocale = false;  // glibc's C locale: C, POSIX, C.UTF-8, none set, or an unknown name
  // A region ICU does not list ("ZZ" of "de_ZZ"): icuId is the language's, with no currency.
  std::string unknownRegion;
};
// The category's locale, as glibc treats a name it has no data for: the C locale, with a
// warning for the user (once per message). A name is known when ICU has data for its language
// and lists its region (ISO 3166 or UN M.49). A locale the program chose (SetChosenLocale)
// comes before the environment, with its label as the variable.
LocaleChoice ChooseLocale(const char *category);  // "LC_TIME", "LC_NUMERIC", "LC_MONETARY", ...
// The locale of every category, chosen by the program over the environment as LC_ALL would be,
// and the label it is told by ("--locale"). An empty name gives the choice back to the environment.
void SetChosenLocale(const std::string &name, const std::string &label);

// The eleven user-defaults values of the locale, derived with ICU. Texts are UTF-8.
struct LocaleDefaults {
  std::vector<std::string> shortWeekDays, weekDays;            // Sunday first
  std::vector<std::string> shortMonths, months;                // January first
  std::vector<std::string> amPm;                               // AM, PM
  std::string positiveCurrencyFormat, negativeCurrencyFormat;  // in the plug-in's mask language
  // Absent for a locale without a currency (no region: "eo", "de"), where ICU has a placeholder.
  std::optional<std::string> internationalCurrency, currencySymbol;
  std::string decimalSeparator, thousandsSeparator;
  LocaleChoice time, numeric, monetary;
};
// Snapshot of the current environment's locale; the same object is handed back while the
// locale variables are unchanged, so repeated calls cost a comparison.
const LocaleDefaults &CurrentLocaleDefaults();
// The variables that choose it (besides a chosen locale), for a cache over it that keeps a
// watch of its own (env_watch.h) and asks again only when the watch sees a change.
std::span<const char *const> LocaleDefaultsVariables();

char DateSeparator();       // from the LC_TIME locale's short date pattern
bool LocaleUsesMetric();    // ICU measurement system of LC_ALL, LC_MEASUREMENT, LANG
uint32_t SystemEncoding();  // the LC_CTYPE charset in Core Foundation numbering

// Identity
// The pretty host name, else the host name; under a system root, the root's etc/hostname
// before the kernel's host name.
std::string MachineName();
std::string UserName(bool shortName);  // login name; full: first GECOS field, else login name

// Time zone
struct ZoneChoice {
  std::string name;    // the zone's name, else the TZ text as given; "localtime" for a copy of no known zone
  std::string source;  // "TZ", a chosen zone's label, "/etc/localtime", "/etc/timezone", or "" for UTC
  bool known = true;   // false: no such zone in the zone database, so UTC rules apply
};
ZoneChoice ChooseTimeZone();
// The zone chosen by the program over the environment, read as a TZ value, and the label it is
// told by ("--tz"). An empty name is an empty TZ (UTC); an empty label gives the choice back to
// the environment.
void SetChosenTimeZone(const std::string &name, const std::string &label);
// The zone database: TZDIR when it is an absolute path, else /usr/share/zoneinfo; like every
// system path, read inside the system root.
std::string ZoneFolder();
struct ZoneNow {
  int32_t gmtOffsetSeconds;
  bool daylightSaving;
};
struct ZoneAt {
  ZoneChoice choice;
  ZoneNow now;
  bool zoneFile;  // the rules came from a zone file (not a rule string, not the UTC default)
};
// The system zone, or the zone a TZ value names, at a moment (seconds since 1970 UTC).
ZoneAt SystemZoneAt(int64_t when);
ZoneAt NamedZoneAt(const std::string &tzValue, int64_t when);
struct Coordinates {
  double latitudeDegrees, longitudeDegrees;
};
std::optional<Coordinates> ZoneCoordinates(const std::string &zoneName);  // zone1970.tab

// The system root under which absolute paths are read ("/" by default); see system_files.h.
void SetSystemRoot(const std::string &root);

// Warnings for the user. Each distinct message reaches the handler once, until forgotten; with
// no handler (null) it is written to standard error, prefixed "MacPlatform: ".
using WarningHandler = void (*)(const char *message, void *context);
void SetWarningHandler(WarningHandler handler, void *context);
void Warn(const std::string &message);
void ForgetWarnings();

}  // namespace linux_facts

#endif
