// rbhost with the locale plug-in: the report's layout, its JSON, the locale and zone options
// and the locales it lists, for the built and the installed binary.
#include <unicode/uloc.h>

#include <algorithm>
#include <clocale>
#include <cwchar>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "display_text.h"
#include "rbhost_cli.h"
#include "test_files.h"

namespace {

using run_program::Outcome;

RBHOST_CLI_SUITE(LocaleReportTest);

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// glibc's count of the columns, for a second opinion; -1 without C.UTF-8.
int GlibcColumns(const std::string &utf8) {
  const char *old = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = old != nullptr ? old : "C";
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) return -1;
  std::wstring wide(utf8.size() + 1, L'\0');
  size_t n = std::mbstowcs(wide.data(), utf8.c_str(), wide.size());
  int columns = n == static_cast<size_t>(-1) ? -1 : wcswidth(wide.data(), n);
  (void)std::setlocale(LC_CTYPE, saved.c_str());
  return columns;
}

// The locale report carries a value for every method of both classes, in plain text and JSON.
TEST_P(LocaleReportTest, CoversEveryMethod) {
  Outcome list = Locale({"list"});
  ASSERT_EQ(list.status, 0) << list.err;
  Outcome plain = Locale({"report"});
  Outcome json = Locale({"report", "--json"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(json.status, 0) << json.err;
  for (const char *section :
       {"Locale\n", "\nSystem\n", "\nLocaleInfo\n", "\nCurrencyFormatter\n", "\nSample amounts\n"})
    EXPECT_NE(plain.out.find(section), std::string::npos) << section;
  nlohmann::json doc = nlohmann::json::parse(json.out);
  std::string cls;
  for (const std::string &line : Lines(list.out)) {
    if (line.rfind("class ", 0) == 0) {
      cls = line.substr(6);
      continue;
    }
    std::string name = line.substr(line.find_first_not_of(' '));
    name = name.substr(0, name.find_first_of(" ("));
    std::string call = cls;
    if (!call.empty()) call += '.';
    call += name;
    const std::string withArguments = call + "(";
    bool found = false;
    for (const auto &[key, value] : doc["values"].items())
      found = found || key == call || key.starts_with(withArguments);
    EXPECT_TRUE(found) << call;
  }
}

// Columns are counted as a terminal shows them, so no line of any locale passes 80.
TEST_P(LocaleReportTest, NoLineIsWiderThanEightyColumns) {
  std::string figures;
  for (const char *locale : {"ja_JP.UTF-8", "zh_CN.UTF-8", "ko_KR.UTF-8", "hi_IN.UTF-8", "ar_EG.UTF-8",
                             "th_TH.UTF-8", "ru_RU.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "zh_TW.UTF-8"}) {
    SCOPED_TRACE(locale);
    Outcome r = Locale({"--locale", locale, "report"});
    ASSERT_EQ(r.status, 0) << r.err;
    size_t widest = 0;
    for (const std::string &line : Lines(r.out)) {
      size_t columns = rbhost::DisplayWidth(line);
      widest = std::max(widest, columns);
      EXPECT_LE(columns, 80u) << line;
      int glibc = GlibcColumns(line);
      if (glibc >= 0) {
        EXPECT_EQ(static_cast<int>(columns), glibc) << line;
      }
    }
    figures += std::string(" ") + locale + "=" + std::to_string(widest);
  }
  RecordProperty("widest", figures);
  std::printf("widest report line in columns:%s\n", figures.c_str());
}

// Each value of report --json is the very object eval --json prints for its key.
TEST_P(LocaleReportTest, JsonValuesAreWhatEvalPrints) {
  Outcome r = Locale({"--locale", "de_DE.UTF-8", "--tz", "Europe/Berlin", "report", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["format"], 1);
  for (const char *category : {"LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_MONETARY", "LC_MEASUREMENT"}) {
    EXPECT_EQ(doc["locale"][category]["name"], "de_DE.UTF-8") << category;
    EXPECT_EQ(doc["locale"][category]["source"], "--locale") << category;
  }
  EXPECT_EQ(doc["time_zone"]["name"], "Europe/Berlin");
  EXPECT_EQ(doc["time_zone"]["source"], "--tz");
  std::vector<std::string> args = {"--locale", "de_DE.UTF-8", "--tz", "Europe/Berlin", "--json", "eval"};
  std::vector<std::string> keys;
  for (const auto &[key, value] : doc["values"].items()) {
    keys.push_back(key);
    args.push_back(key);
  }
  for (const char *key : {"LocaleInfo.DayName(2)", "CurrencyFormatter.Format(1234.5)", "GetLabelColor(6)"})
    EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
  EXPECT_EQ(doc["values"]["LocaleInfo.DayName(2)"]["value"], "Montag");
  Outcome eval = Locale(args);
  ASSERT_EQ(eval.status, 0) << eval.err;
  std::vector<std::string> lines = Lines(eval.out);
  ASSERT_EQ(lines.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(nlohmann::json::parse(lines[i]), doc["values"][keys[i]]) << keys[i];
}

// --locale and --tz win over the environment and are named as the source.
TEST_P(LocaleReportTest, LocaleAndZoneOptionsWinOverTheEnvironment) {
  const std::vector<std::string> env = {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8", "TZ=America/New_York"};
  Outcome plain = Locale({"report"}, env);
  EXPECT_NE(plain.out.find("de_DE.UTF-8 (from LC_ALL)\n"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("America/New_York (from TZ)\n"), std::string::npos) << plain.out;
  Outcome r = Locale({"--locale=fr_FR.UTF-8", "--tz", "Asia/Tokyo", "report"}, env);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char *line : {"fr_FR.UTF-8 (from --locale)\n", "Asia/Tokyo (from --tz)\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  EXPECT_EQ(r.out.find("de_DE"), std::string::npos);
  Outcome e = Locale({"--locale", "fr_FR.UTF-8", "--tz=Asia/Tokyo", "eval", "LocaleInfo.DayName(2)",
                      "LocaleInfo.LocationGMTDelta"},
                     env);
  EXPECT_EQ(e.out, "lundi\n32400\n");
  // Names it has no data for are marked, with the option still named as their source.
  Outcome unknown = Locale({"--locale", "xx_YY", "--tz", "Nowhere/Land", "report", "--json"}, env);
  EXPECT_EQ(unknown.err,
            "rbhost: locale \"xx_YY\" (from --locale) is not known; C is used\n"
            "rbhost: time zone \"Nowhere/Land\" is not in the zone database; UTC is used\n");
  const nlohmann::json doc = nlohmann::json::parse(unknown.out);
  EXPECT_EQ(doc["locale"]["LC_TIME"],
            (nlohmann::json{
                {"name", "xx_YY"}, {"source", "--locale"}, {"known", false}, {"unknown_region", nullptr}}));
  EXPECT_EQ(doc["time_zone"],
            (nlohmann::json{{"name", "Nowhere/Land"}, {"source", "--tz"}, {"known", false}}));
}

// Separators that show as blanks are named, and nil is shown as (nil).
TEST_P(LocaleReportTest, InvisibleCharactersAndNilAreShown) {
  Outcome r = Locale({"--locale", "fr_FR.UTF-8", "report"});
  ASSERT_EQ(r.status, 0) << r.err;
  bool thousands = false, amount = false;
  for (const std::string &line : Lines(r.out)) {
    if (line.rfind("  ThousandsSeparator", 0) == 0)
      thousands = thousands || line.ends_with("\xE2\x80\xAF (U+202F)");
    if (line.rfind("  Format(1234.5)", 0) == 0) amount = line.ends_with("\xE2\x82\xAC (U+202F, U+00A0)");
    if (line.rfind("  PositiveSign", 0) == 0) {
      EXPECT_TRUE(line.ends_with(" (nil)")) << line;
    }
  }
  EXPECT_TRUE(thousands) << r.out;
  EXPECT_TRUE(amount) << r.out;
}

// Below host version 5.5 the plug-in registers its global methods alone: the report still
// shows them (the encoding and the labels) and says why the classes are not there.
TEST_P(LocaleReportTest, AnOlderHostShowsTheGlobalsAndWhyTheClassesAreMissing) {
  Outcome r = Locale({"--host-version", "5.4", "report"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char *text : {"\nSystem\n", "  Text encoding ", "  Label 7          Orange, &cF9A43F\n",
                           "\nLocaleInfo and CurrencyFormatter\n"
                           "  Not registered   the classes need host version 5.5; this host is 5.4\n"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  EXPECT_EQ(r.out.find("Sample amounts"), std::string::npos);
}

// The sample rows name both masks they pass; a label too wide for the column stands on its own
// line with its value under it, and the other rows keep their column.
TEST_P(LocaleReportTest, SampleRowsShowBothMasks) {
  Outcome r = Locale({"--locale", "en_US.UTF-8", "report"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  Format(-1234.5, \"#,##0.00 $\", \"-#,##0.00 $\")\n"
                       "                               -1,234.50 $\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  Format(0)                    $0.00\n"), std::string::npos) << r.out;
}

// Each label's colour as a swatch beside its value, as ls and grep decide colour: auto only on a
// terminal that takes it and without NO_COLOR; always and never at their word; never in JSON.
TEST_P(LocaleReportTest, ColorSwatchesBesideTheLabels) {
  const std::string green256 = "Green, &c8FD74C \x1B[48;5;113m  \x1B[0m\n";
  const std::string greenExact = "Green, &c8FD74C \x1B[48;2;143;215;76m  \x1B[0m\n";
  const struct {
    std::vector<std::string> args, env;
    std::string expected;  // the end of the Label 2 row; "" for no colour anywhere
  } cases[] = {
      {{"report"}, {"TERM=xterm"}, ""},  // a pipe is not a terminal
      {{"--color=never", "report"}, {"TERM=xterm"}, ""},
      {{"--color=always", "report"}, {"TERM=dumb", "NO_COLOR=1"}, green256},
      {{"--color", "report"}, {"COLORTERM=truecolor"}, greenExact},
      {{"--color=always", "--json", "report"}, {}, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + ::testing::PrintToString(c.env));
    std::vector<std::string> env = {"-u", "TERM", "-u", "COLORTERM", "-u", "NO_COLOR"};
    env.insert(env.end(), c.env.begin(), c.env.end());
    Outcome r = Locale(c.args, env);
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.expected.empty()) {
      EXPECT_EQ(r.out.find('\x1B'), std::string::npos);
      continue;
    }
    EXPECT_NE(r.out.find("  Label 2 "), std::string::npos);
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\x1B'), 16);  // eight labels, on and off
  }
  // auto on a terminal: script(1) gives rbhost one.
  if (run_program::Run("sh", {"-c", "command -v script"}).status != 0) return;
  const struct {
    std::string env;
    bool colour;
  } terminals[] = {{"TERM=xterm", true},
                   {"TERM=xterm NO_COLOR=1", false},
                   {"TERM=xterm NO_COLOR=", true},
                   {"TERM=dumb", false}};
  for (const auto &t : terminals) {
    SCOPED_TRACE(t.env);
    Outcome r = run_program::Run(
        "env", {"-i", "PATH=/usr/bin:/bin", "sh", "-c",
                "script -qec " + run_program::Quoted("env " + t.env + " " + GetParam().path + " report") +
                    " /dev/null"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("\x1B[48;5;113m") != std::string::npos, t.colour) << r.out;
  }
}

// locales lists ICU's names, one a line or as a JSON array, and each may be given to --locale.
TEST_P(LocaleReportTest, LocalesListsWhatIcuHasDataFor) {
  std::string expected;
  for (int32_t i = 0; i < uloc_countAvailable(); ++i) expected += std::string(uloc_getAvailable(i)) + "\n";
  Outcome plain = Rbhost({"locales"}, false);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, expected);
  Outcome json = Rbhost({"locales", "--json"}, false);
  nlohmann::json names = nlohmann::json::parse(json.out);
  ASSERT_EQ(names.size(), Lines(expected).size());
  EXPECT_EQ(names[0], Lines(expected)[0]);
  for (const char *name : {"de_CH", "sr_Latn_RS", "es_419", "zh_Hant_TW"}) {
    ASSERT_NE(expected.find(std::string("\n") + name + "\n"), std::string::npos) << name;
    Outcome r = Locale({"--locale", name, "report", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["locale"]["LC_MONETARY"]["name"], name);
    EXPECT_EQ(doc["locale"]["LC_MONETARY"]["known"], true) << name;
  }
}

// A defaults file is checked before the plug-in loads: a key the platform does not read and a
// value of the wrong kind give one warning line each; a malformed file says where and why.
TEST_P(LocaleReportTest, DefaultsFileIsChecked) {
  test_files::TempFolder dir;
  std::string mixed = dir.Write("mixed.plist",
                                "<plist><dict>"
                                "<key>NSPositiveCurrencyFormatString</key><integer>5</integer>"
                                "<key>NSDateFormat</key><string>x</string>"
                                "<key>NSCurrencySymbol</key><string>X</string>"
                                "</dict></plist>");
  Outcome r =
      Locale({"--locale", "en_US.UTF-8", "--defaults", mixed, "eval", "CurrencyFormatter.CurrencySymbol"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "X\n");
  EXPECT_EQ(r.err, "rbhost: defaults file " + mixed +
                       ": NSPositiveCurrencyFormatString should be a string, not an integer\n"
                       "rbhost: defaults file " +
                       mixed + ": NSDateFormat is not a key the platform reads\n");

  std::string bad = dir.Write("bad.plist", "<plist><dict>\n<key>a</key>\n<string>x</strin></dict></plist>");
  Outcome b = Locale({"--defaults", bad, "report"});
  EXPECT_EQ(b.status, 2);
  EXPECT_EQ(b.err, "rbhost: cannot use defaults file " + bad + ": line 3, column 12: mismatched tag\n");
  EXPECT_EQ(b.out, "");
  std::string array = dir.Write("array.plist", "<plist><array/></plist>");
  EXPECT_EQ(Locale({"--defaults", array, "list"}).err,
            "rbhost: cannot use defaults file " + array + ": the top value is an array, not a dictionary\n");
}

}  // namespace
