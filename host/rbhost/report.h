// rbhost report: sections of labelled values, printed in aligned columns or as one JSON document.
#ifndef RBHOST_REPORT_H
#define RBHOST_REPORT_H

#include <host/plugin.h>

#include <string>
#include <vector>

namespace rbhost {

struct ReportEntry {
  std::string label;  // shown in the left column
  std::string call;   // the expression that gave the value
  host::Value value;
  std::string error;               // set when the call failed
  std::string note;                // shown after the value, such as an encoding's name
  std::vector<ReportEntry> parts;  // a compact row of several values (days, months) instead
};
struct ReportSection {
  std::string title;
  std::vector<ReportEntry> entries;
};

// Every registered method that takes no arguments, globals first, then each class in order.
std::vector<ReportSection> BuildGenericReport(host::LoadedPlugin &plugin);
// The locale report, when the plug-in registered LocaleInfo and CurrencyFormatter: where each
// locale category came from, labels, encoding, every LocaleInfo and CurrencyFormatter value and
// sample amounts. Empty when those classes are not there.
std::vector<ReportSection> BuildLocaleReport(host::LoadedPlugin &plugin);
// One call of an expression's method, for the report's rows.
ReportEntry CallEntry(host::LoadedPlugin &plugin, std::string label, const std::string &className,
                      const std::string &method, std::vector<host::Value> arguments, std::string call);

std::string PlainReport(const std::vector<ReportSection> &sections, size_t width = 80);
std::string JsonReport(const std::vector<ReportSection> &sections);

}  // namespace rbhost

#endif
