/*
 * Carries out the list, eval, report and locales commands, each returning 0 or, for eval, an error
 * code on failure. List, report and locales write their output in one piece when it is complete.
 * Eval takes its expressions one at a time through parsing, checking, conversion, the plugin call
 * and printing, and stops at the first failure, so earlier results are already out by then. Eval
 * and report share the host's call log, which has to be flushed after the plugin calls it
 * describes and before their results are written.
 */
#include "commands.h"

#include <host/ascii.h>
#include <host/test_facilities.h>
#include <unicode/uloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "display_text.h"
#include "expression.h"
#include "method_summaries.h"
#include "output.h"
#include "printers.h"
#include "report.h"

namespace rbhost {

namespace {

// The boolean case leaves the switch and is handled by the last return, so every path yields a
// value. There is no default, which lets the compiler warn when a new kind is not handled.
host::Value ToValue(const Argument &a) {
  switch (a.kind) {
    case Argument::kInteger:
      return host::Value::OfInteger(a.integer);
    case Argument::kDouble:
      return host::Value::OfDouble(a.real);
    case Argument::kString:
      return host::Value::OfUtf8(a.text);
    case Argument::kBoolean:
      break;
  }
  return host::Value::OfBoolean(a.boolean ? 1 : 0);
}

// A decimal integer too wide for an Integer stands for a Double; where the method called
// declares something else at its place, the refusal the parser would have given.
std::optional<std::string> WideIntegerProblem(const host::LoadedPlugin &plugin, const std::string &text,
                                              const Expression &e) {
  // An empty class name means a global method, here and in the call itself.
  const std::vector<host::RegisteredMethod> *methods = &plugin.Globals();
  if (!e.className.empty()) {
    const host::RegisteredClass *cls = plugin.FindClass(e.className);
    if (!cls) return std::nullopt;  // the call names what is wrong
    methods = &cls->methods;
  }
  // The first method with the same name, ignoring ASCII case, and the same number of arguments
  // decides; later ones are not looked at.
  for (const host::RegisteredMethod &m : *methods) {
    if (!host::EqualIgnoringAsciiCase(m.declaration.name, e.method) ||
        m.declaration.parameters.size() != e.arguments.size())
      continue;
    for (size_t i = 0; i < e.arguments.size(); ++i) {
      // Zero marks an argument that was not a wide integer. With 3000000000, a Double parameter
      // lets the call go on, while an Integer parameter yields the message with the column.
      const size_t column = e.arguments[i].wideIntegerColumn;
      if (column != 0 && m.declaration.parameters[i] != host::ValueType::kDouble) {
        return MalformedExpression(text,
                                   "integer out of the 32-bit range at column " + std::to_string(column));
      }
    }
    return std::nullopt;
  }
  // No method fits by name and count; that is left for the call to report.
  return std::nullopt;
}

// As ls and grep decide: auto colours a terminal whose TERM takes colour, unless NO_COLOR is set
// to something; always and never are taken at their word.
Swatches SwatchesFor(ColorChoice choice) {
  if (choice == ColorChoice::kNever) return Swatches::kNone;
  if (choice == ColorChoice::kAuto) {
    const char *noColor = std::getenv("NO_COLOR");
    const char *term = std::getenv("TERM");
    // Standard output is what counts, since the report goes there: piping it turns colour off
    // under auto. An empty NO_COLOR is treated as unset.
    if ((noColor != nullptr && *noColor != '\0') || isatty(STDOUT_FILENO) == 0 || term == nullptr ||
        *term == '\0' || std::strcmp(term, "dumb") == 0)
      return Swatches::kNone;
  }
  // Also reached for always, so COLORTERM picks between exact colours and the palette even when
  // the output is a pipe.
  const char *colorTerm = std::getenv("COLORTERM");
  const bool exact = colorTerm != nullptr &&
                     (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0);
  return exact ? Swatches::kTrueColor : Swatches::kPalette;
}

}  // namespace

// Prints just the log lines that start with "resolve ", but clears the whole log, so the next
// flush shows only what came after this one. Without trace the log is left as it is.
void FlushTrace(bool trace) {
  if (!trace) return;
  for (const std::string &line : host::CallLog())
    if (line.rfind("resolve ", 0) == 0) ErrorLine(line);
  host::ClearCallLog();
}

namespace {

// A declaration as JSON: its text, or with --describe an object with its summary (null for a
// method the table does not know).
std::string JsonDeclaration(const std::string &className, const host::RegisteredMethod &m, bool describe) {
  if (!describe) return JsonString(m.declaration.text);
  const char *summary = SummaryOf(className, m.declaration.text);
  // The summary key is present even when there is no summary, so a reader of the JSON can rely on
  // both keys.
  return "{\"declaration\":" + JsonString(m.declaration.text) +
         ",\"summary\":" + (summary ? JsonString(summary) : std::string("null")) + "}";
}

std::string PlainDeclaration(const std::string &className, const host::RegisteredMethod &m, bool describe,
                             const std::string &indent) {
  std::string out = indent + m.declaration.text + "\n";
  // A method without a summary gets no extra line, so its output is the same as without
  // --describe.
  const char *summary = describe ? SummaryOf(className, m.declaration.text) : nullptr;
  if (summary) out += indent + "    " + summary + "\n";
  return out;
}

}  // namespace

int List(host::LoadedPlugin &plugin, const Options &o) {
  std::string out;
  if (o.json) {
    out = "{\"globals\":[";
    // Globals are looked up in the summaries under an empty class name. The comma goes before each
    // element except the first, which leaves none trailing.
    for (size_t i = 0; i < plugin.Globals().size(); ++i)
      out += (i ? "," : "") + JsonDeclaration("", plugin.Globals()[i], o.describe);
    out += "],\"classes\":[";
    for (size_t c = 0; c < plugin.Classes().size(); ++c) {
      const host::RegisteredClass &cls = plugin.Classes()[c];
      // The std::string around the comma is needed: without it the expression would begin by
      // adding two character pointers, which does not compile.
      out += std::string(c ? "," : "") + "{\"name\":" + JsonString(cls.name) + ",\"methods\":[";
      for (size_t i = 0; i < cls.methods.size(); ++i)
        out += (i ? "," : "") + JsonDeclaration(cls.name, cls.methods[i], o.describe);
      out += "]}";
    }
    out += "]}\n";
  } else {
    // Globals stand at the margin; the methods of a class are indented by two spaces under its
    // "class" line.
    for (const host::RegisteredMethod &m : plugin.Globals()) out += PlainDeclaration("", m, o.describe, "");
    for (const host::RegisteredClass &cls : plugin.Classes()) {
      out += "class " + cls.name + "\n";
      for (const host::RegisteredMethod &m : cls.methods)
        out += PlainDeclaration(cls.name, m, o.describe, "  ");
    }
  }
  WriteOut(out);
  return 0;
}

int Eval(host::LoadedPlugin &plugin, const Options &o) {
  if (o.expressions.empty()) {
    Message("eval needs at least one expression (see rbhost eval --help)");
    return kUsageError;
  }
  // Each expression is parsed only when its turn comes, so a malformed second one does not hold
  // back the first one's call or output.
  for (const std::string &text : o.expressions) {
    Expression e;
    std::string error;
    if (!ParseExpression(text, &e, &error)) {
      Message(error);
      return kUsageError;
    }
    // This waits until after parsing because it needs the plugin's declarations, and comes before
    // the call so that a refused integer never reaches the plugin.
    if (std::optional<std::string> problem = WideIntegerProblem(plugin, text, e)) {
      Message(*problem);
      return kUsageError;
    }
    std::vector<host::Value> arguments;
    for (const Argument &a : e.arguments) arguments.push_back(ToValue(a));
    host::Value result;
    host::CallFault fault = host::CallFault::kNone;
    bool ok = plugin.Call(e.className, e.method, arguments, &result, &error, &fault);
    // Flushed before the result is tested, so the trace of a failed call is shown too, ahead of
    // its error message.
    FlushTrace(o.trace);
    if (!ok) {
      Message(error);
      // A fault in the request itself counts as wrong usage, like a malformed expression; other
      // failures get the run error code.
      return fault == host::CallFault::kRequest ? kUsageError : kRunError;
    }
    // One line per expression: a string's line breaks and escape sequences shown, as the
    // report shows them, unless the bytes are asked for.
    std::string shown = o.json ? JsonLine(text, result) : PlainValue(result, o.showNil);
    // JSON output skips this step even without --raw, since the escaping would alter the text
    // JsonLine has built.
    if (!o.json && !o.raw) shown = Printable(shown);
    WriteOut(shown + "\n");
  }
  return 0;
}

int Report(host::LoadedPlugin &plugin, const Options &o) {
  Origins origins = CurrentOrigins(o.systemRoot);
  std::vector<ReportSection> sections = BuildLocaleReport(plugin, origins);
  // The generic report is built only when the locale report has no sections at all; the two are
  // never mixed.
  if (sections.empty()) sections = BuildGenericReport(plugin);
  // Comes after both builders, so the trace covers whichever of them called the plugin.
  FlushTrace(o.trace);
  // Colour is settled only for the plain form. The origins are handed to the JSON form alone,
  // though the locale report was built with them in both cases.
  WriteOut(o.json ? JsonReport(origins, sections) : PlainReport(sections, 80, SwatchesFor(o.color)));
  return 0;
}

// The names come from ICU in its own index order and are copied into strings, so the caller owns
// them.
std::vector<std::string> LocaleNames() {
  std::vector<std::string> names;
  const int32_t count = uloc_countAvailable();
  names.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) names.emplace_back(uloc_getAvailable(i));
  return names;
}

// Takes no plugin: the list depends on ICU alone.
int Locales(const Options &o) {
  std::string out = o.json ? "[" : "";
  bool first = true;
  for (const std::string &name : LocaleNames()) {
    if (o.json) {
      out += (first ? "" : ",") + JsonString(name);
    } else {
      out += name + "\n";
    }
    first = false;
  }
  // Closes the array opened at the top, so with no names the JSON is still a valid empty array,
  // while the plain form is empty.
  WriteOut(o.json ? out + "]\n" : out);
  return 0;
}

}  // namespace rbhost
