/*
 * Turns plug-in calls into labelled results, then lays those out as aligned text or as one JSON
 * document. The plug-in is called only while entries are built; PlainReport and JsonReport read
 * the stored values and errors. An entry's error, empty or not, decides whether it is shown as a
 * value or as a failure. For text, the label column is measured first, then single values are
 * wrapped by phrases and rows of parts are packed piece by piece. JSON carries the results twice,
 * keyed by call and in section order.
 */
#include "report.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string_view>

#include "display_text.h"
#include "printers.h"

namespace rbhost {

// A failed call still yields an entry: its message lands in e.error, and the rest of the report
// goes on. The code below takes an empty error to mean that e.value holds the result.
ReportEntry CallEntry(host::LoadedPlugin &plugin, std::string label, const std::string &className,
                      // cppcheck-suppress passedByValue ; move-only values, consumed by the call
                      const std::string &method, std::vector<host::Value> arguments, std::string call) {
  ReportEntry e;
  e.label = std::move(label);
  e.call = std::move(call);
  plugin.Call(className, method, arguments, &e.value, &e.error);
  return e;
}

// The method's name serves as label and as call; a class method's call gets the class in front, as
// in "LocaleInfo.IsMetric", while a global's stays bare.
static ReportEntry Entry(host::LoadedPlugin &plugin, const std::string &className,
                         const host::RegisteredMethod &m) {
  const std::string &name = m.declaration.name;
  return CallEntry(plugin, name, className, name, {}, className.empty() ? name : className + "." + name);
}

// Methods that return nothing are left out too, as there would be no value to show.
std::vector<ReportSection> BuildGenericReport(host::LoadedPlugin &plugin) {
  std::vector<ReportSection> sections;
  ReportSection globals{"Global methods", {}};
  for (const host::RegisteredMethod &m : plugin.Globals()) {
    if (m.declaration.parameters.empty() && m.declaration.result != host::ValueType::kNothing)
      globals.entries.push_back(Entry(plugin, "", m));
  }
  // The globals' section is dropped when it has no entries, but a class keeps its section below,
  // so its title appears even when none of its methods qualify.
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

namespace {

std::string Shown(const ReportEntry &e) {
  return e.error.empty() ? Printable(PlainValue(e.value, true)) : "(" + Printable(e.error) + ")";
}

// A failed entry has no value to look into, so it names no characters.
std::string Invisible(const ReportEntry &e) {
  return e.error.empty() ? InvisibleCharacters(PlainValue(e.value, true)) : std::string();
}

// Pieces of text split after each `separator`, the separator kept with the piece before it.
std::vector<std::string> SplitAfter(const std::string &text, std::string_view separator) {
  // There is at least one piece: text without the separator comes back whole, and text that ends
  // with it gives an empty last piece.
  std::vector<std::string> pieces;
  size_t from = 0;
  for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, from)) {
    pieces.push_back(text.substr(from, at + separator.size() - from));
    from = at + separator.size();
  }
  pieces.push_back(text.substr(from));
  return pieces;
}

// Packs pieces greedily into lines of at most `room` columns, `glue` between two on a line;
// a piece wider than a line is handed to `tooWide` for lines of its own.
template <typename TooWide>
void Pack(const std::vector<std::string> &pieces, std::string_view glue, size_t room, TooWide tooWide,
          std::vector<std::string> *lines, std::string *current) {
  for (const std::string &piece : pieces) {
    // Glue counts only when something is already on the line. With room 10, a line of 4 columns
    // and a piece of 5 make exactly 10 and still fit.
    const size_t joined = DisplayWidth(*current) + (current->empty() ? 0 : glue.size()) + DisplayWidth(piece);
    if (joined <= room) {
      *current += (current->empty() ? std::string() : std::string(glue)) + piece;
      continue;
    }
    // The line so far is closed before a wide piece is handled, so tooWide starts with an empty
    // `current`. Whatever it leaves there stays open for the next piece, and the caller must push
    // the last `current` itself.
    if (!current->empty()) lines->push_back(*current);
    current->clear();
    if (DisplayWidth(piece) <= room) {
      *current = piece;
    } else {
      tooWide(piece, lines, current);
    }
  }
}

// Lines of at most `room` columns that break between phrases where they can, after "; " and
// before " (", so "(from LANG;" and "no data for it: C used)" each stay whole; a phrase wider
// than a line breaks between its words (a path stays whole), a word wider than a line anywhere.
std::vector<std::string> WrapPhrases(const std::string &text, size_t room) {
  // "C (from LANG; no data for it: C used)" becomes "C", "(from LANG;" and "no data for it: C
  // used)". The blanks at the breaks are removed here because Pack puts one back wherever two
  // phrases share a line.
  std::vector<std::string> phrases;
  for (std::string &part : SplitAfter(text, "; ")) {
    if (part.ends_with(' ')) part.pop_back();
    std::vector<std::string> pieces = SplitAfter(part, " (");
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
      pieces[i].resize(pieces[i].size() - 2);  // " (" goes with the next piece
      pieces[i + 1].insert(0, "(");
    }
    phrases.insert(phrases.end(), pieces.begin(), pieces.end());
  }
  // Handles a phrase wider than a line by running Pack again over its words, with the same `lines`
  // and `current`, so the next phrase can follow on the phrase's last line.
  auto byWords = [room](const std::string &phrase, std::vector<std::string> *lines, std::string *current) {
    std::vector<std::string> words = SplitAfter(phrase, " ");
    for (std::string &w : words)
      if (w.ends_with(' ')) w.pop_back();
    Pack(
        words, " ", room,
        [room](const std::string &word, std::vector<std::string> *into, std::string *last) {
          // The last piece of a cut word is held back as the open line; the earlier ones are
          // already full lines.
          std::vector<std::string> cut = WrapToWidth(word, room);
          *last = cut.back();
          cut.pop_back();
          into->insert(into->end(), cut.begin(), cut.end());
        },
        lines, current);
  };
  std::vector<std::string> lines;
  std::string current;
  Pack(phrases, " ", room, byWords, &lines, &current);
  lines.push_back(current);
  return lines;
}

// Adds the value's lines after `line`, which already holds the label column.
void AppendWrapped(std::string *out, std::string line, const std::string &text, size_t indent, size_t width) {
  // When the indent uses up the width, one column is left, since subtracting the unsigned sizes
  // would wrap round to a huge room.
  std::vector<std::string> lines = WrapPhrases(text, width > indent ? width - indent : 1);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) line = std::string(indent, ' ');
    *out += line + lines[i] + "\n";
  }
}

// A compact row of values: as many on a line as fit, a value too wide alone wrapped by itself.
void AppendParts(std::string *out, std::string line, const ReportEntry &e, size_t indent, size_t width,
                 Swatches swatches) {
  const size_t room = width > indent ? width - indent : 1;
  std::string invisible;
  std::string current;
  size_t used = 0;
  // Writes out the line being filled and starts the next. The label stands only on the first, so
  // `line` turns into plain indentation from then on.
  auto finish = [&] {
    *out += line + current + "\n";
    line = std::string(indent, ' ');
    current.clear();
    used = 0;
  };
  for (size_t i = 0; i < e.parts.size(); ++i) {
    std::string piece = Shown(e.parts[i]);
    std::string swatch;
    if (swatches != Swatches::kNone && e.parts[i].error.empty() &&
        e.parts[i].value.type == host::ValueType::kColor)
      swatch = " " + Swatch(e.parts[i].value.color, swatches);
    if (i + 1 < e.parts.size()) piece += ",";
    std::string names = Invisible(e.parts[i]);
    // Names already listed are not repeated, so several values with the same blank character share
    // one mention at the end of the row.
    if (!names.empty() && invisible.find(names) == std::string::npos) {
      if (!invisible.empty()) invisible += ", ";
      invisible += names;
    }
    // A swatch takes three columns, one blank and two coloured, and is counted by hand because its
    // escape codes take up none.
    size_t w = DisplayWidth(piece) + (swatch.empty() ? 0 : 3);
    if (used > 0 && used + 1 + w > room) finish();
    // The line is empty here: either nothing was on it, or the check above has just closed it. All
    // but the last wrapped line are written at once, and the last stays open for the next value.
    if (w > room) {
      std::vector<std::string> lines = WrapToWidth(piece, room);
      for (size_t k = 0; k + 1 < lines.size(); ++k) {
        current = lines[k];
        finish();
      }
      current = lines.back();
      used = DisplayWidth(current);
      continue;
    }
    if (used > 0) {
      current += " ";
      ++used;
    }
    current += piece + swatch;
    used += w;
  }
  if (!invisible.empty()) {
    std::string tail = "(" + invisible + ")";
    if (used > 0 && used + 1 + DisplayWidth(tail) > room) finish();
    current += (used > 0 ? " " : "") + tail;
  }
  finish();
}

}  // namespace

std::string Swatch(uint32_t rgb, Swatches swatches) {
  const unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  char code[32];
  // The palette branch gives each channel a level from 0 to 5, with limits midway between the
  // cube's steps 0, 95, 135, 175, 215 and 255. For FF8000 the levels are 5, 2 and 0, so the index
  // is 16 + 180 + 12 + 0 = 208.
  if (swatches == Swatches::kTrueColor) {
    (void)std::snprintf(code, sizeof code, "48;2;%u;%u;%u", r, g, b);
  } else {
    // The nearest of the 6x6x6 colour cube (indices 16 to 231).
    auto level = [](unsigned v) { return v < 48 ? 0u : v < 115 ? 1u : (v - 35) / 40; };
    (void)std::snprintf(code, sizeof code, "48;5;%u", 16 + 36 * level(r) + 6 * level(g) + level(b));
  }
  return std::string("\x1B[") + code + "m  \x1B[0m";
}

// Works in two passes, because the first row can only be aligned once the labels of all sections
// have been measured.
std::string PlainReport(const std::vector<ReportSection> &sections, size_t width, Swatches swatches) {
  // A label wider than this stands on a line of its own, its value under it at the column the
  // others share, so one long call does not push every value to the right.
  const size_t widest = width / 2 > 6 ? width / 2 - 6 : 1;
  // At width 80 `widest` is 34, so a label of 40 columns is ignored here and the others set the
  // column.
  size_t labelWidth = 0;
  for (const ReportSection &s : sections) {
    for (const ReportEntry &e : s.entries) {
      const size_t w = DisplayWidth(e.label);
      if (w <= widest) labelWidth = std::max(labelWidth, w);
    }
  }
  // Two blanks stand before the label and two after it: with labels of up to 12 columns, values
  // start after 16.
  const size_t indent = labelWidth + 4;
  std::string out;
  for (const ReportSection &s : sections) {
    if (!out.empty()) out += "\n";
    out += Printable(s.title) + "\n";
    for (const ReportEntry &e : s.entries) {
      std::string label = Printable(e.label);
      size_t used = DisplayWidth(label);
      std::string line = "  " + label + std::string(used < labelWidth ? labelWidth - used : 0, ' ') + "  ";
      if (used > labelWidth) {
        out += "  " + label + "\n";
        line = std::string(indent, ' ');
      }
      if (!e.parts.empty()) {
        AppendParts(&out, line, e, indent, width, swatches);
        continue;
      }
      std::string text = Shown(e);
      // The note and the names of blank characters share one pair of parentheses, joined by "; ",
      // which is also where WrapPhrases may break the line.
      std::string after = e.note;
      std::string invisible = Invisible(e);
      if (!invisible.empty()) after += (after.empty() ? "" : "; ") + invisible;
      if (!after.empty()) text += (text.empty() ? "(" : " (") + Printable(after) + ")";
      AppendWrapped(&out, line, text, indent, width);
    }
  }
  return out;
}

namespace {

// An empty category marks the time zone, which gets no "unknown_region" field; a locale category
// always has it, null when there is nothing to report.
std::string JsonOrigin(const Origin &o) {
  return "{\"name\":" + JsonString(o.name) +
         ",\"source\":" + (o.source.empty() ? "null" : JsonString(o.source)) +
         ",\"known\":" + (o.known ? "true" : "false") +
         (o.category.empty()
              ? std::string()
              : ",\"unknown_region\":" + (o.unknownRegion.empty() ? "null" : JsonString(o.unknownRegion))) +
         "}";
}

std::string JsonCall(const ReportEntry &e) {
  return e.error.empty() ? JsonLine(e.call, e.value)
                         : "{\"call\":" + JsonString(e.call) + ",\"error\":" + JsonString(e.error) + "}";
}

// Each call once, in the order the report makes them.
std::string JsonValues(const std::vector<ReportSection> &sections) {
  std::string out = "{";
  std::set<std::string> seen;
  auto add = [&](const ReportEntry &e) {
    // A row of parts may have no call of its own, and then only its parts are added. A call that
    // appears in several sections is written at its first place only, which keeps the object's
    // keys unique. As the insertion has already happened, a size above 1 means that a comma is
    // due.
    if (e.call.empty() || !seen.insert(e.call).second) return;
    out += (seen.size() > 1 ? "," : "") + JsonString(e.call) + ":" + JsonCall(e);
  };
  for (const ReportSection &s : sections) {
    for (const ReportEntry &e : s.entries) {
      add(e);
      for (const ReportEntry &p : e.parts) add(p);
    }
  }
  return out + "}";
}

std::string JsonSections(const std::vector<ReportSection> &sections) {
  std::string out = "[";
  for (size_t i = 0; i < sections.size(); ++i) {
    if (i) out += ",";
    out += "{\"title\":" + JsonString(sections[i].title) + ",\"values\":[";
    for (size_t j = 0; j < sections[i].entries.size(); ++j) {
      const ReportEntry &e = sections[i].entries[j];
      if (j) out += ",";
      out += "{\"label\":" + JsonString(e.label) + ",";
      // An entry with parts gets a "values" array of complete call objects; any other entry has
      // its call and its fields, or its error, directly in its own object.
      if (!e.parts.empty()) {
        out += "\"values\":[";
        for (size_t k = 0; k < e.parts.size(); ++k) out += (k ? "," : "") + JsonCall(e.parts[k]);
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
  return out + "]";
}

}  // namespace

// Locale origins are keyed by category, so each must have its own name. The document is a single
// line with a newline at its end.
std::string JsonReport(const Origins &origins, const std::vector<ReportSection> &sections) {
  std::string out = "{\"format\":1,\"locale\":{";
  for (size_t i = 0; i < origins.locale.size(); ++i)
    out += (i ? "," : "") + JsonString(origins.locale[i].category) + ":" + JsonOrigin(origins.locale[i]);
  out += "},\"time_zone\":" + JsonOrigin(origins.timeZone);
  out += ",\"values\":" + JsonValues(sections);
  out += ",\"sections\":" + JsonSections(sections);
  return out + "}\n";
}

}  // namespace rbhost
