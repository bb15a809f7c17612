#include "report.h"

#include <algorithm>

#include "printers.h"

namespace rbhost {

ReportEntry CallEntry(host::LoadedPlugin &plugin, std::string label, const std::string &className,
                      // cppcheck-suppress passedByValue ; move-only values, consumed by the call
                      const std::string &method, std::vector<host::Value> arguments, std::string call) {
  ReportEntry e;
  e.label = std::move(label);
  e.call = std::move(call);
  plugin.Call(className, method, arguments, &e.value, &e.error);
  return e;
}

static ReportEntry Entry(host::LoadedPlugin &plugin, const std::string &className,
                         const host::RegisteredMethod &m) {
  const std::string &name = m.declaration.name;
  return CallEntry(plugin, name, className, name, {}, className.empty() ? name : className + "." + name);
}

std::vector<ReportSection> BuildGenericReport(host::LoadedPlugin &plugin) {
  std::vector<ReportSection> sections;
  ReportSection globals{"Global methods", {}};
  for (const host::RegisteredMethod &m : plugin.Globals()) {
    if (m.declaration.parameters.empty() && m.declaration.result != host::ValueType::kNothing)
      globals.entries.push_back(Entry(plugin, "", m));
  }
  if (!globals.entries.empty()) sections.push_back(std::move(globals));
  for (const host::RegisteredClass &c : plugin.Classes()) {
    ReportSection s{c.name, {}};
    for (const host::RegisteredMethod &m : c.methods) {
      if (m.declaration.parameters.empty() && m.declaration.result != host::ValueType::kNothing)
        s.entries.push_back(Entry(plugin, c.name, m));
    }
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
      size_t indent = labelWidth + 4;
      if (e.parts.empty()) {
        line += e.error.empty() ? PlainValue(e.value) : "(" + e.error + ")";
        if (!e.note.empty()) line += " (" + e.note + ")";
      } else {
        // A compact row, wrapped under its first value where it would pass the width.
        size_t column = indent;
        for (size_t i = 0; i < e.parts.size(); ++i) {
          const ReportEntry &p = e.parts[i];
          std::string piece = p.error.empty() ? PlainValue(p.value) : "(" + p.error + ")";
          if (i + 1 < e.parts.size()) piece += ",";
          if (i > 0 && column + 1 + Columns(piece) > width) {
            line += "\n" + std::string(indent, ' ');
            column = indent;
          } else if (i > 0) {
            line += " ";
            ++column;
          }
          line += piece;
          column += Columns(piece);
        }
      }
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
      out += "{\"label\":" + JsonString(e.label) + ",";
      if (!e.parts.empty()) {
        out += "\"values\":[";
        for (size_t k = 0; k < e.parts.size(); ++k) {
          const ReportEntry &p = e.parts[k];
          out += std::string(k ? "," : "") + "{\"call\":" + JsonString(p.call) + ",";
          out += p.error.empty() ? JsonValueFields(p.value) : "\"error\":" + JsonString(p.error);
          out += "}";
        }
        out += "]}";
        continue;
      }
      out += "\"call\":" + JsonString(e.call) + ",";
      out += e.error.empty() ? JsonValueFields(e.value) : "\"error\":" + JsonString(e.error);
      if (!e.note.empty()) out += ",\"note\":" + JsonString(e.note);
      out += "}";
    }
    out += "]}";
  }
  return out + "]}\n";
}

}  // namespace rbhost
