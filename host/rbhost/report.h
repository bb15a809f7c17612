// rbhost report: sections of labelled values, printed in aligned columns or as one JSON document.
#ifndef RBHOST_REPORT_H
#define RBHOST_REPORT_H

#include <host/plugin.h>

#include <string>
#include <vector>

namespace rbhost {

struct ReportEntry {
  std::string label;  // shown in the left column
  std::string call;   // the expression that gave the value, as eval accepts it
  host::Value value;
  std::string error;               // set when the call failed
  std::string note;                // shown after the value, such as an encoding's name
  std::vector<ReportEntry> parts;  // a compact row of several values (days, months) instead
};
struct ReportSection {
  std::string title;
  std::vector<ReportEntry> entries;
};

// Where a locale category or the time zone comes from.
struct Origin {
  std::string category;       // "LC_TIME", ...; empty for the time zone
  std::string name;           // as given ("de_DE.UTF-8", "Europe/Paris"), or the fallback
  std::string source;         // "LC_ALL", "LANG", "--locale", "TZ", "--tz", ...; empty for the default
  bool known = true;          // false: no data for the name, so the fallback is used
  std::string unknownRegion;  // a locale's region there is no data for: no currency
  std::string missingFolder;  // the zone's: a zone database folder that is not there at all
  std::string root;           // the zone's: the system root it was looked for under, if any
};
struct Origins {
  std::vector<Origin> locale;  // LC_CTYPE, LC_NUMERIC, LC_TIME, LC_MONETARY, LC_MEASUREMENT
  Origin timeZone;
};
// As the platform sees them now; systemRoot as --system-root gave it (empty: none).
Origins CurrentOrigins(const std::string &systemRoot);

// Every registered method that takes no arguments, globals first, then each class in order.
std::vector<ReportSection> BuildGenericReport(host::LoadedPlugin &plugin);
// The locale report, when the plug-in registered LocaleInfo and CurrencyFormatter: where each
// locale category came from, labels, encoding, every LocaleInfo and CurrencyFormatter value and
// sample amounts. Empty when those classes are not there.
std::vector<ReportSection> BuildLocaleReport(host::LoadedPlugin &plugin, const Origins &origins);
// One call of an expression's method, for the report's rows.
ReportEntry CallEntry(host::LoadedPlugin &plugin, std::string label, const std::string &className,
                      const std::string &method, std::vector<host::Value> arguments, std::string call);

// How colours are shown beside their values: not at all, in the 256 colours every colour
// terminal has, or exactly (COLORTERM=truecolor).
enum class Swatches { kNone, kPalette, kTrueColor };
// Columns counted in display width; no line passes `width`. Nil shows as (nil), control
// bytes as \xHH, and characters that show as blank are named after the value.
std::string PlainReport(const std::vector<ReportSection> &sections, size_t width = 80,
                        Swatches swatches = Swatches::kNone);
// Two blank columns in the colour, and the terminal's colours back after them.
std::string Swatch(uint32_t rgb, Swatches swatches);
// {"format":1, "locale":{CATEGORY:{"name","source","known"}}, "time_zone":{...},
//  "values":{CALL: the object eval --json prints for CALL}, "sections":[...]}
std::string JsonReport(const Origins &origins, const std::vector<ReportSection> &sections);

}  // namespace rbhost

#endif
