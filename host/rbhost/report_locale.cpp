// The locale report: what a user wants to see of the plug-in's answers on this machine.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "printers.h"
#include "report.h"

namespace rbhost {

namespace {

// The variable that decides a category, by the usual rule: LC_ALL, then LC_<category>, then LANG.
std::string LocaleSource(const char *category) {
  for (const char *name : {"LC_ALL", category, "LANG"}) {
    const char *value = std::getenv(name);
    if (value && *value) return std::string(value) + " (from " + name + ")";
  }
  return "C (no locale variable set)";
}

std::string TimeZoneSource() {
  const char *tz = std::getenv("TZ");
  if (tz && *tz) return std::string(tz[0] == ':' ? tz + 1 : tz) + " (from TZ)";
  char target[PATH_MAX];
  ssize_t n = readlink("/etc/localtime", target, sizeof target - 1);
  if (n > 0) {
    target[n] = 0;
    std::string path = target;
    size_t at = path.find("zoneinfo/");
    return (at == std::string::npos ? path : path.substr(at + 9)) + " (from /etc/localtime)";
  }
  return "UTC (no TZ, no /etc/localtime)";
}

ReportEntry Text(std::string label, const std::string &text) {
  ReportEntry e;
  e.label = std::move(label);
  e.value = host::Value::OfUtf8(text);
  return e;
}

const char *EncodingName(int32_t encoding) {
  static const struct {
    uint32_t number;
    const char *name;
  } kNames[] = {{0x08000100, "UTF-8"},   {0x0100, "UTF-16"},    {0x0600, "ASCII"},
                {0x0201, "ISO Latin 1"}, {0x0000, "Mac Roman"}, {0x0500, "Windows Latin 1"},
                {0x0202, "ISO Latin 2"}, {0x0A01, "KOI8-R"},    {0x0A02, "Shift JIS"},
                {0x0930, "EUC-JP"},      {0x0632, "GB 18030"},  {0x0A03, "Big5"}};
  for (const auto &n : kNames)
    if (n.number == static_cast<uint32_t>(encoding)) return n.name;
  return "unnamed";
}

}  // namespace

std::vector<ReportSection> BuildLocaleReport(host::LoadedPlugin &plugin) {
  if (!plugin.FindClass("LocaleInfo") || !plugin.FindClass("CurrencyFormatter")) return {};
  auto call = [&](std::string label, const std::string &cls, const std::string &method,
                  std::vector<host::Value> args, std::string shown) {
    return CallEntry(plugin, std::move(label), cls, method, std::move(args), std::move(shown));
  };
  auto row = [&](std::string label, const std::string &method, int count) {
    ReportEntry e;
    e.label = std::move(label);
    for (int i = 1; i <= count; ++i) {
      std::vector<host::Value> args;
      args.push_back(host::Value::OfInteger(i));
      e.parts.push_back(call("", "LocaleInfo", method, std::move(args),
                             "LocaleInfo." + method + "(" + std::to_string(i) + ")"));
    }
    return e;
  };
  std::vector<ReportSection> sections;

  ReportSection where{"Locale", {}};
  where.entries.push_back(Text("Currency", LocaleSource("LC_MONETARY")));
  where.entries.push_back(Text("Numbers", LocaleSource("LC_NUMERIC")));
  where.entries.push_back(Text("Dates and times", LocaleSource("LC_TIME")));
  where.entries.push_back(Text("Measurement", LocaleSource("LC_MEASUREMENT")));
  where.entries.push_back(Text("Time zone", TimeZoneSource()));
  sections.push_back(std::move(where));

  ReportSection system{"System", {}};
  ReportEntry encoding = call("Text encoding", "", "GetSystemEncoding", {}, "GetSystemEncoding");
  if (encoding.error.empty()) {
    char note[64];
    (void)std::snprintf(note, sizeof note, "0x%08X, %s", static_cast<unsigned>(encoding.value.integer),
                        EncodingName(encoding.value.integer));
    encoding.note = note;
  }
  system.entries.push_back(std::move(encoding));
  for (int n = 0; n <= 7; ++n) {
    ReportEntry label;
    label.label = "Label " + std::to_string(n);
    for (const char *method : {"GetLabelString", "GetLabelColor"}) {
      std::vector<host::Value> args;
      args.push_back(host::Value::OfInteger(n));
      label.parts.push_back(
          call("", "", method, std::move(args), std::string(method) + "(" + std::to_string(n) + ")"));
    }
    system.entries.push_back(std::move(label));
  }
  sections.push_back(std::move(system));

  ReportSection info{"LocaleInfo", {}};
  auto zero = [&](ReportSection &s, const char *cls, const char *method) {
    s.entries.push_back(call(method, cls, method, {}, std::string(cls) + "." + method));
  };
  for (const char *m : {"ComputerName"}) zero(info, "LocaleInfo", m);
  for (bool shortName : {true, false}) {
    std::vector<host::Value> args;
    args.push_back(host::Value::OfBoolean(shortName ? 1 : 0));
    info.entries.push_back(call(shortName ? "UserName(True)" : "UserName(False)", "LocaleInfo", "UserName",
                                std::move(args),
                                shortName ? "LocaleInfo.UserName(True)" : "LocaleInfo.UserName(False)"));
  }
  for (const char *m :
       {"TimeZoneName", "LocationGMTDelta", "LocationDlsFlag", "LocationLatitude", "LocationLongitude",
        "IsMetric", "DateSeparator", "DecimalPoint", "ThousandsSeparator", "AMDesignator", "PMDesignator"})
    zero(info, "LocaleInfo", m);
  info.entries.push_back(row("DayName", "DayName", 7));
  info.entries.push_back(row("DayNameAbbrev", "DayNameAbbrev", 7));
  info.entries.push_back(row("MonthName", "MonthName", 12));
  info.entries.push_back(row("MonthNameAbbrev", "MonthNameAbbrev", 12));
  sections.push_back(std::move(info));

  ReportSection currency{"CurrencyFormatter", {}};
  for (const char *m : {"CurrencyCode", "CurrencySymbol", "PositiveCurrencyFormat", "NegativeCurrencyFormat",
                        "PositiveCurrencySymbolLeads", "NegativeCurrencySymbolLeads", "PositiveSign",
                        "NegativeSign", "DecimalPoint", "ThousandsSeparator"})
    zero(currency, "CurrencyFormatter", m);
  sections.push_back(std::move(currency));

  ReportSection samples{"Sample amounts", {}};
  for (double amount : {1234.5, -1234.5, 0.0, 1234567.891}) {
    std::vector<host::Value> args;
    args.push_back(host::Value::OfDouble(amount));
    std::string text = DoubleText(amount);
    samples.entries.push_back(call("Format(" + text + ")", "CurrencyFormatter", "Format", std::move(args),
                                   "CurrencyFormatter.Format(" + text + ")"));
  }
  for (double amount : {1234.5, -1234.5}) {
    std::vector<host::Value> args;
    args.push_back(host::Value::OfDouble(amount));
    args.push_back(host::Value::OfUtf8("#,##0.00 $"));
    args.push_back(host::Value::OfUtf8("-#,##0.00 $"));
    std::string text = DoubleText(amount);
    samples.entries.push_back(
        call("Format(" + text + ", \"#,##0.00 $\", ...)", "CurrencyFormatter", "Format", std::move(args),
             "CurrencyFormatter.Format(" + text + ", \"#,##0.00 $\", \"-#,##0.00 $\")"));
  }
  sections.push_back(std::move(samples));
  return sections;
}

}  // namespace rbhost
