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
  std::string error;  // set when the call failed
};
struct ReportSection {
  std::string title;
  std::vector<ReportEntry> entries;
};

// Every registered method that takes no arguments, globals first, then each class in order.
std::vector<ReportSection> BuildGenericReport(host::LoadedPlugin &plugin);

std::string PlainReport(const std::vector<ReportSection> &sections, size_t width = 80);
std::string JsonReport(const std::vector<ReportSection> &sections);

}  // namespace rbhost

#endif
