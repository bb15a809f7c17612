// rbhost: loads the plug-in as the application host does and calls what it registered.
#include <host/plugin.h>
#include <host/strings.h>
#include <host/test_facilities.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef RBHOST_HAVE_PLATFORM
#include <MacPlatform/PropertyList.h>
#endif

#include "expression.h"
#include "help.h"
#include "printers.h"
#include "report.h"
#include "settings.h"

#ifndef RBHOST_VERSION
#define RBHOST_VERSION "0"
#endif

namespace {

// A --defaults file that cannot be read, or is not a dictionary of keys, is refused here
// rather than silently giving the locale's values.
bool DefaultsFileReadable(const std::string &path, std::string *error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read defaults file: " + path;
    return false;
  }
#ifdef RBHOST_HAVE_PLATFORM
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const char *why = nullptr;
  CFPropertyListRef plist =
      MPParsePropertyList(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), &why);
  bool dictionary = plist && CFGetTypeID(plist) == CFDictionaryGetTypeID();
  if (plist) CFRelease(plist);
  if (!why) why = "not a dictionary";
  if (!dictionary) {
    *error = "defaults file is not a property list dictionary: " + path + " (" + why + ")";
    return false;
  }
#endif
  return true;
}

constexpr int kUsageError = 2;
constexpr int kRunError = 1;

struct Options {
  std::string plugin;
  bool json = false;
  bool trace = false;
  bool help = false;
  bool version = false;
  std::string command;
  std::vector<std::string> expressions;
  rbhost::SystemSettings system;
};

int Fail(int code, const std::string &message) {
  (void)std::fprintf(stderr, "rbhost: %s\n", message.c_str());
  return code;
}

bool ParseHostVersion(const std::string &text, double *out) {
  // X.Y: digits, a point, digits.
  size_t point = text.find('.');
  if (text.empty() || point == 0 || point == std::string::npos || point + 1 == text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (i != point && (text[i] < '0' || text[i] > '9')) return false;
  return std::from_chars(text.data(), text.data() + text.size(), *out).ec == std::errc();
}

bool ParseHex(std::string text, uint32_t *out) {
  if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) text.erase(0, 2);
  if (text.empty() || text.size() > 8) return false;
  auto r = std::from_chars(text.data(), text.data() + text.size(), *out, 16);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Options may stand before or after the command; everything else after "eval" is an expression.
bool ParseArguments(int argc, char **argv, Options *o, std::string *error) {
  double hostVersion = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string *out) {
      if (i + 1 >= argc) {
        *error = "option " + a + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--plugin") {
      if (!value(&o->plugin)) return false;
    } else if (a == "--host-version") {
      if (!value(&v)) return false;
      if (!ParseHostVersion(v, &hostVersion)) {
        *error = "--host-version wants X.Y, such as 5.5, not \"" + v + "\"";
        return false;
      }
      host::SetHostVersion(hostVersion);
    } else if (a == "--system-version") {
      if (!value(&v)) return false;
      if (!ParseHex(v, &o->system.systemVersion)) {
        *error = "--system-version wants a hex word, such as 1058, not \"" + v + "\"";
        return false;
      }
      o->system.systemVersionSet = true;
    } else if (a == "--defaults") {
      if (!value(&o->system.defaultsFile)) return false;
      struct stat st;
      if (stat(o->system.defaultsFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "defaults file not found: " + o->system.defaultsFile;
        return false;
      }
      if (!DefaultsFileReadable(o->system.defaultsFile, error)) return false;
    } else if (a == "--defaults-only") {
      o->system.defaultsOnly = true;
    } else if (a == "--system-root") {
      if (!value(&o->system.systemRoot)) return false;
      struct stat st;
      if (stat(o->system.systemRoot.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = "system root is not a folder: " + o->system.systemRoot;
        return false;
      }
    } else if (a == "--json") {
      o->json = true;
    } else if (a == "--trace") {
      o->trace = true;
    } else if (a == "--help" || a == "-h") {
      o->help = true;
    } else if (a == "--version") {
      o->version = true;
    } else if (a.rfind("--", 0) == 0 || (a.size() > 1 && a[0] == '-' && o->command.empty())) {
      *error = "unknown option " + a + " (see rbhost --help)";
      return false;
    } else if (o->command.empty()) {
      if (a != "list" && a != "eval" && a != "report") {
        *error = "unknown command \"" + a + "\" (commands: list, eval, report)";
        return false;
      }
      o->command = a;
    } else if (o->command == "eval") {
      o->expressions.push_back(a);
    } else {
      *error = o->command + " takes no arguments, not \"" + a + "\"";
      return false;
    }
  }
  return true;
}

// With --trace, the lookups made so far go to standard error, in order.
void FlushTrace(bool trace) {
  if (!trace) return;
  for (const std::string &line : host::CallLog())
    if (line.rfind("resolve ", 0) == 0) (void)std::fprintf(stderr, "%s\n", line.c_str());
  host::ClearCallLog();
}

host::Value ToValue(const rbhost::Argument &a) {
  switch (a.kind) {
    case rbhost::Argument::Integer:
      return host::Value::OfInteger(a.integer);
    case rbhost::Argument::Double:
      return host::Value::OfDouble(a.real);
    case rbhost::Argument::String:
      return host::Value::OfUtf8(a.text);
    case rbhost::Argument::Boolean:
      break;
  }
  return host::Value::OfBoolean(a.boolean ? 1 : 0);
}

int List(host::LoadedPlugin &plugin, bool json) {
  std::string out;
  if (json) {
    out = "{\"globals\":[";
    for (size_t i = 0; i < plugin.Globals().size(); ++i)
      out += (i ? "," : "") + rbhost::JsonString(plugin.Globals()[i].declaration.text);
    out += "],\"classes\":[";
    for (size_t c = 0; c < plugin.Classes().size(); ++c) {
      const host::RegisteredClass &cls = plugin.Classes()[c];
      out += std::string(c ? "," : "") + "{\"name\":" + rbhost::JsonString(cls.name) + ",\"methods\":[";
      for (size_t i = 0; i < cls.methods.size(); ++i)
        out += (i ? "," : "") + rbhost::JsonString(cls.methods[i].declaration.text);
      out += "]}";
    }
    out += "]}\n";
  } else {
    for (const host::RegisteredMethod &m : plugin.Globals()) out += m.declaration.text + "\n";
    for (const host::RegisteredClass &cls : plugin.Classes()) {
      out += "class " + cls.name + "\n";
      for (const host::RegisteredMethod &m : cls.methods) out += "  " + m.declaration.text + "\n";
    }
  }
  (void)std::fputs(out.c_str(), stdout);
  return 0;
}

int Eval(host::LoadedPlugin &plugin, const Options &o) {
  if (o.expressions.empty())
    return Fail(kUsageError, "eval needs at least one expression (see rbhost eval --help)");
  for (const std::string &text : o.expressions) {
    rbhost::Expression e;
    std::string error;
    if (!rbhost::ParseExpression(text, &e, &error)) return Fail(kUsageError, error);
    std::vector<host::Value> arguments;
    for (const rbhost::Argument &a : e.arguments) arguments.push_back(ToValue(a));
    host::Value result;
    bool ok = plugin.Call(e.className, e.method, arguments, &result, &error);
    FlushTrace(o.trace);
    if (!ok) return Fail(kRunError, error);
    std::string line = o.json ? rbhost::JsonLine(text, result) : rbhost::PlainValue(result);
    std::printf("%s\n", line.c_str());
  }
  return 0;
}

int Report(host::LoadedPlugin &plugin, const Options &o) {
  std::vector<rbhost::ReportSection> sections = rbhost::BuildLocaleReport(plugin);
  if (sections.empty()) sections = rbhost::BuildGenericReport(plugin);
  FlushTrace(o.trace);
  std::string out = o.json ? rbhost::JsonReport(sections) : rbhost::PlainReport(sections);
  (void)std::fputs(out.c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  std::string error;
  if (!ParseArguments(argc, argv, &o, &error)) return Fail(kUsageError, error);
  if (o.help) {
    (void)std::fputs(rbhost::HelpText(o.command).c_str(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("rbhost %s (host version %s)\n", RBHOST_VERSION,
                rbhost::DoubleText(host::HostVersion()).c_str());
    return 0;
  }
  if (o.command.empty())
    return Fail(kUsageError, "no command given (commands: list, eval, report; see --help)");
  if (!rbhost::ApplySystemSettings(o.system, &error)) return Fail(kUsageError, error);
  host::EnableCallLog(o.trace);
  std::string path = o.plugin.empty() ? host::DefaultPluginPath() : o.plugin;
  std::unique_ptr<host::LoadedPlugin> plugin = host::LoadPlugin(path, false, &error);
  FlushTrace(o.trace);
  if (!plugin) return Fail(kRunError, error);
  int status;
  if (o.command == "list") {
    status = List(*plugin, o.json);
  } else if (o.command == "eval") {
    status = Eval(*plugin, o);
  } else {
    status = Report(*plugin, o);
  }
  plugin.reset();  // the shared instances end here, their destructors with them
  FlushTrace(o.trace);
  // Output that never arrived (a full disk, a closed pipe) is a failure, not a success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    (void)std::fputs("rbhost: cannot write the output\n", stderr);
    return kRunError;
  }
  return status;
}
