#include "report.h"

#include "printers.h"

namespace rbhost {

static ReportEntry Entry(host::LoadedPlugin &plugin, const std::string &className,
                         const host::RegisteredMethod &m) {
  ReportEntry e;
  e.label = m.declaration.name;
  e.call = className.empty() ? m.declaration.name : className + "." + m.declaration.name;
  plugin.call(className, m.declaration.name, {}, &e.value, &e.error);
  return e;
}

std::vector<ReportSection> BuildGenericReport(host::LoadedPlugin &plugin) {
  std::vector<ReportSection> sections;
  ReportSection globals{"Global methods", {}};
  for (const host::RegisteredMethod &m : plugin.globals())
    if (m.declaration.parameters.empty() && m.declaration.result != host::ValueType::Nothing)
      globals.entries.push_back(Entry(plugin, "", m));
  if (!globals.entries.empty()) sections.push_back(std::move(globals));
  for (const host::RegisteredClass &c : plugin.classes()) {
    ReportSection s{c.name, {}};
    for (const host::RegisteredMethod &m : c.methods)
      if (m.declaration.parameters.empty() && m.declaration.result != host::ValueType::Nothing)
        s.entries.push_back(Entry(plugin, c.name, m));
    sections.push_back(std::move(s));
  }
  return sections;
}

// Display width of UTF-8 text: one column per code point, which is right for the texts shown.
static size_t Columns(const std::string &utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

std::string PlainReport(const std::vector<ReportSection> &sections, size_t width) {
  size_t labelWidth = 0;
  for (const ReportSection &s : sections)
    for (const ReportEntry &e : s.entries) labelWidth = std::max(labelWidth, Columns(e.label));
  labelWidth = std::min(labelWidth, width / 2);
  std::string out;
  for (const ReportSection &s : sections) {
    if (!out.empty()) out += "\n";
    out += s.title + "\n";
    for (const ReportEntry &e : s.entries) {
      std::string line = "  " + e.label;
      size_t used = Columns(e.label);
      line.append(used < labelWidth ? labelWidth - used : 0, ' ');
      line += "  ";
      line += e.error.empty() ? PlainValue(e.value) : "(" + e.error + ")";
      out += line + "\n";
    }
  }
  return out;
}

std::string JsonReport(const std::vector<ReportSection> &sections) {
  std::string out = "{\"sections\":[";
  for (size_t i = 0; i < sections.size(); ++i) {
    if (i) out += ",";
    out += "{\"title\":" + JsonString(sections[i].title) + ",\"values\":[";
    for (size_t j = 0; j < sections[i].entries.size(); ++j) {
      const ReportEntry &e = sections[i].entries[j];
      if (j) out += ",";
      out += "{\"label\":" + JsonString(e.label) + ",\"call\":" + JsonString(e.call) + ",";
      out += e.error.empty() ? JsonValueFields(e.value) : "\"error\":" + JsonString(e.error);
      out += "}";
    }
    out += "]}";
  }
  return out + "]}\n";
}

}  // namespace rbhost
