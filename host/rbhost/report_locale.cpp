// The locale report: what a user wants to see of the plug-in's answers on this machine.
#include <MacPlatform/Settings.h>

#include <cstdio>

#include "printers.h"
#include "report.h"

namespace rbhost {

namespace {

// The platform's answer is copied into strings, so the Origin holds no pointer into the platform.
// A null field becomes an empty string, and OriginText reads an empty source as "no locale
// variable set".
Origin LocaleSource(const char *category) {
  // Zeroed first, so a field the call leaves alone reads as null or 0 below.
  MPSource source{};
  MPLocaleSource(category, &source);
  Origin o;
  o.category = category;
  o.name = source.name ? source.name : "";
  o.source = source.source ? source.source : "";
  o.known = source.known != 0;
  o.unknownRegion = source.unknownRegion ? source.unknownRegion : "";
  return o;
}

// The category stays empty here, and that is how OriginText tells the time zone from a locale
// category.
Origin TimeZoneSource(const std::string &systemRoot) {
  MPSource source{};
  MPTimeZoneSource(&source);
  Origin o;
  o.name = source.name ? source.name : "";
  o.source = source.source ? source.source : "";
  o.known = source.known != 0;
  // The folder matters only for a zone that was not known: it separates a wrong zone name from a
  // missing zone database.
  if (!o.known) {
    const char *missing = MPMissingZoneFolder();
    o.missingFolder = missing != nullptr ? missing : "";
    // A root of "/" is the machine's own and is kept as empty, so OriginText adds "in the system
    // root" only for another root.
    o.root = systemRoot == "/" ? "" : systemRoot;
  }
  return o;
}

// The name comes first, then one parenthesis that says where it came from and what was wrong with
// it. Name "de_XX", source "LC_MONETARY", known, with unknown region "XX" gives "de_XX (from
// LC_MONETARY; region XX not known: no currency)".
std::string OriginText(const Origin &o) {
  const bool zone = o.category.empty();
  std::string text = o.name;
  if (o.source.empty()) {
    text += zone ? " (no TZ, no /etc/localtime)" : " (no locale variable set)";
  } else {
    text += " (from " + o.source;
    // Must be tested before the plain "not known" case, which would match as well and blame the
    // zone's name.
    if (!o.known && zone && !o.missingFolder.empty()) {
      // Not that the zone does not exist: there is no zone database to look in.
      text += "; no zone folder " + o.missingFolder + (o.root.empty() ? "" : " in the system root") +
              ": UTC used";
    } else if (!o.known) {
      text += zone ? "; no such zone: UTC used" : "; no data for it: C used";
    }
    // Reached only for a known setting, so the region note never follows "no data for it".
    if (o.known && !o.unknownRegion.empty()) {
      text += "; region " + o.unknownRegion + " not known";
      if (o.category == "LC_MONETARY") text += ": no currency";
    }
    text += ")";
  }
  return text;
}

// Returns a reference into origins, which must outlive it. A category that is not in the list gets
// the first entry, so the list must not be empty; CurrentOrigins puts LC_CTYPE there.
const Origin &OriginOf(const Origins &origins, const std::string &category) {
  for (const Origin &o : origins.locale)
    if (o.category == category) return o;
  return origins.locale.front();
}

// For rows whose text is made here rather than returned by a plug-in call; only the label and the
// value are filled in.
ReportEntry Text(std::string label, const std::string &text) {
  ReportEntry e;
  e.label = std::move(label);
  e.value = host::Value::OfUtf8(text);
  return e;
}

// The parameter is signed and the table unsigned; the cast makes them compare by bit pattern. A
// number that is not in the table gives "unnamed", so the result is never null.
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

// A snapshot: settings applied after this call do not show in it. The system root only affects how
// a missing zone folder is worded.
Origins CurrentOrigins(const std::string &systemRoot) {
  Origins origins;
  for (const char *category : {"LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_MONETARY", "LC_MEASUREMENT"})
    origins.locale.push_back(LocaleSource(category));
  origins.timeZone = TimeZoneSource(systemRoot);
  return origins;
}

// Returns no sections when the plug-in has neither GetLabelString nor both classes. Otherwise the
// sections are built in display order, and the plug-in is called as the entries are made, so
// moving a section also moves its calls.
std::vector<ReportSection> BuildLocaleReport(host::LoadedPlugin &plugin, const Origins &origins) {
  bool globals = false;
  // One name stands for the whole group of global methods, and it is compared with its case,
  // unlike the lookup of a binding.
  for (const host::RegisteredMethod &m : plugin.Globals())
    globals = globals || m.declaration.name == "GetLabelString";
  // One class without the other counts as none, since the sections further down call both.
  const bool classes = plugin.FindClass("LocaleInfo") && plugin.FindClass("CurrencyFormatter");
  if (!globals && !classes) return {};
  // Keeps the plug-in out of every call below. An empty class name stands for a global method, as
  // the System section uses it.
  auto call = [&](std::string label, const std::string &cls, const std::string &method,
                  std::vector<host::Value> args, std::string shown) {
    return CallEntry(plugin, std::move(label), cls, method, std::move(args), std::move(shown));
  };
  // One entry with a part for each call, counted from 1: a count of 7 for DayName calls
  // LocaleInfo.DayName(1) to LocaleInfo.DayName(7). The parts have no label because the entry
  // carries it.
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

  // Filled from the origins alone, with no call to the plug-in, so the reader sees which settings
  // the later answers rest on.
  ReportSection where{"Locale", {}};
  where.entries.push_back(Text("Currency", OriginText(OriginOf(origins, "LC_MONETARY"))));
  where.entries.push_back(Text("Numbers", OriginText(OriginOf(origins, "LC_NUMERIC"))));
  where.entries.push_back(Text("Dates and times", OriginText(OriginOf(origins, "LC_TIME"))));
  where.entries.push_back(Text("Measurement", OriginText(OriginOf(origins, "LC_MEASUREMENT"))));
  where.entries.push_back(Text("Time zone", OriginText(origins.timeZone)));
  sections.push_back(std::move(where));

  ReportSection system{"System", {}};
  ReportEntry encoding = call("Text encoding", "", "GetSystemEncoding", {}, "GetSystemEncoding");
  // After an error there is no integer to describe, so the note is left out. An answer of
  // 0x08000100 gets the note "0x08000100, UTF-8".
  if (encoding.error.empty()) {
    // Ample: the prefix takes 12 characters and the longest name, "Windows Latin 1", 15. A longer
    // name would be cut, not written past the end.
    char note[64];
    (void)std::snprintf(note, sizeof note, "0x%08X, %s", static_cast<unsigned>(encoding.value.integer),
                        EncodingName(encoding.value.integer));
    encoding.note = note;
  }
  system.entries.push_back(std::move(encoding));
  // Labels 0 to 7 get one entry each, with the string as its first part and the color as its
  // second.
  for (int n = 0; n <= 7; ++n) {
    ReportEntry label;
    label.label = "Label " + std::to_string(n);
    for (const char *method : {"GetLabelString", "GetLabelColor"}) {
      // Built afresh for each method, because the call takes the list by move.
      std::vector<host::Value> args;
      args.push_back(host::Value::OfInteger(n));
      label.parts.push_back(
          call("", "", method, std::move(args), std::string(method) + "(" + std::to_string(n) + ")"));
    }
    system.entries.push_back(std::move(label));
  }
  sections.push_back(std::move(system));
  if (!classes) {
    // A host older than 5.5 is given the global methods alone (the plug-in registers its
    // classes only from 5.5 on): say so rather than leave the reader to guess.
    ReportSection missing{"LocaleInfo and CurrencyFormatter", {}};
    missing.entries.push_back(Text("Not registered", "the classes need host version 5.5; this host is " +
                                                         DoubleText(host::HostVersion())));
    // Returning here keeps what was gathered so far and skips the calls to classes that are not
    // registered.
    sections.push_back(std::move(missing));
    return sections;
  }

  ReportSection info{"LocaleInfo", {}};
  // For methods without arguments; the method's name doubles as the row's label. The section must
  // not yet have been moved into the list when this is used.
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
  // DecimalPoint and ThousandsSeparator are also asked of LocaleInfo; the class name in the shown
  // text keeps the two answers apart.
  for (const char *m : {"CurrencyCode", "CurrencySymbol", "PositiveCurrencyFormat", "NegativeCurrencyFormat",
                        "PositiveCurrencySymbolLeads", "NegativeCurrencySymbolLeads", "PositiveSign",
                        "NegativeSign", "DecimalPoint", "ThousandsSeparator"})
    zero(currency, "CurrencyFormatter", m);
  sections.push_back(std::move(currency));

  ReportSection samples{"Sample amounts", {}};
  // Between them the amounts reach both signs, zero, two thousands separators and a third decimal,
  // which the masks further down do not have.
  for (double amount : {1234.5, -1234.5, 0.0, 1234567.891}) {
    std::vector<host::Value> args;
    args.push_back(host::Value::OfDouble(amount));
    std::string text = DoubleText(amount);
    samples.entries.push_back(call("Format(" + text + ")", "CurrencyFormatter", "Format", std::move(args),
                                   "CurrencyFormatter.Format(" + text + ")"));
  }
  // The same method name with three arguments: the amount and two masks, the second with a leading
  // minus. The label spells the masks out, so these rows can be told from the ones above.
  for (double amount : {1234.5, -1234.5}) {
    std::vector<host::Value> args;
    args.push_back(host::Value::OfDouble(amount));
    args.push_back(host::Value::OfUtf8("#,##0.00 $"));
    args.push_back(host::Value::OfUtf8("-#,##0.00 $"));
    std::string text = DoubleText(amount);
    samples.entries.push_back(
        call("Format(" + text + ", \"#,##0.00 $\", \"-#,##0.00 $\")", "CurrencyFormatter", "Format",
             std::move(args), "CurrencyFormatter.Format(" + text + ", \"#,##0.00 $\", \"-#,##0.00 $\")"));
  }
  sections.push_back(std::move(samples));
  return sections;
}

}  // namespace rbhost
