// rbhost run as a user would, against a fixture plug-in.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "run_program.h"

namespace {

using run_program::Outcome;

Outcome Rbhost(const std::vector<std::string> &args, bool withPlugin = true) {
  std::vector<std::string> all;
  if (withPlugin) all = {"--plugin", FIXTURE_PLUGIN_PATH};
  all.insert(all.end(), args.begin(), args.end());
  return run_program::Run(RBHOST_PATH, all, 0);
}

TEST(RbhostTest, ListShowsDeclarationsInOrder) {
  Outcome r = Rbhost({"list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Add(a as Integer, b as Integer) as Integer\nHalf(x as Double) as Double\n", 0), 0u);
  EXPECT_NE(r.out.find("class Counter\n  Increment() as Integer\n  Offset as Integer\n"), std::string::npos);
  EXPECT_EQ(r.err, "");

  Outcome j = Rbhost({"--json", "list"});
  EXPECT_EQ(j.status, 0);
  EXPECT_EQ(j.out.rfind("{\"globals\":[\"Add(a as Integer, b as Integer) as Integer\",", 0), 0u);
  EXPECT_NE(j.out.find("{\"name\":\"Counter\",\"methods\":[\"Increment() as Integer\""), std::string::npos);
}

TEST(RbhostTest, EvalPrintsOneLinePerExpression) {
  struct Case {
    const char *expression;
    const char *plain;
  } cases[] = {
      {"Add(2, -3)", "-1"},
      {"Half(5)", "2.5"},
      {"Half(-0.0)", "-0"},
      {"Half(1e300)", "5e+299"},
      {"Negate(True)", "False"},
      {"RawBoolean(&h1FE)", "True"},
      {"Red", "&cFF0000"},
      {"Mix(1, 2, 171)", "&c0102AB"},
      {"Mixed(1.5, 2, 1e1, -4)", "1796"},
      {"pick(3,4)", "12"},
      {"Greeting(\"A \"\"q\"\"\")", "Hello, A \"q\""},
      {"Utf16Text()", "A\xC3\xA9\xF0\x9F\x98\x80"},
      {"NilString", ""},
  };
  std::vector<std::string> args = {"eval"};
  std::string expected;
  for (const Case &c : cases) {
    args.push_back(c.expression);
    expected += std::string(c.plain) + "\n";
  }
  Outcome r = Rbhost(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
}

TEST(RbhostTest, OneInstancePerClassForTheRun) {
  Outcome r =
      Rbhost({"eval", "Counter.Increment", "Counter.Increment", "Constructed", "Counter.Label(\"n=\")"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "101\n102\n1\nn=102,000\n");
}

TEST(RbhostTest, JsonGivesTypesAndStringDetails) {
  Outcome r = Rbhost({"--json", "eval", "Greeting(\"x\")", "NilString", "Utf16Text", "RawBoolean(7)", "Red",
                      "Add(1,2)", "Half(3)"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      // untagged "Hello, " and the UTF-8 argument make UTF-8
      "{\"call\":\"Greeting(\\\"x\\\")\",\"type\":\"String\",\"value\":\"Hello, x\",\"nil\":false,"
      "\"encoding\":134217984,\"length\":8}\n"
      "{\"call\":\"NilString\",\"type\":\"String\",\"value\":\"\",\"nil\":true,\"encoding\":null,\"length\":"
      "0}\n"
      "{\"call\":\"Utf16Text\",\"type\":\"String\",\"value\":\"A\xC3\xA9\xF0\x9F\x98\x80\",\"nil\":false,"
      "\"encoding\":256,\"length\":8}\n"
      "{\"call\":\"RawBoolean(7)\",\"type\":\"Boolean\",\"value\":true,\"raw\":7}\n"
      "{\"call\":\"Red\",\"type\":\"Color\",\"value\":\"&cFF0000\"}\n"
      "{\"call\":\"Add(1,2)\",\"type\":\"Integer\",\"value\":3}\n"
      "{\"call\":\"Half(3)\",\"type\":\"Double\",\"value\":1.5}\n");
}

TEST(RbhostTest, TraceShowsLookupsOnStandardError) {
  Outcome r = Rbhost({"--trace", "eval", "Add(1, 1)"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "2\n");
  EXPECT_EQ(r.err.rfind("resolve RegisterPluginVersion found\nresolve REALBuildString found\n", 0), 0u)
      << r.err;
  EXPECT_NE(r.err.find("resolve PluginRegisterClass found\n"), std::string::npos);
  EXPECT_EQ(r.err.find("call "), std::string::npos);  // lookups only
}

TEST(RbhostTest, ReportCallsEveryValueWithoutArguments) {
  Outcome r = Rbhost({"report"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Global methods\n  Red "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("&cFF0000\n"), std::string::npos);
  EXPECT_NE(r.out.find("\nCounter\n  Increment"), std::string::npos);
  for (const std::string &line : {std::string("  MainRuns"), std::string("  Offset")})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  Outcome j = Rbhost({"report", "--json"});
  EXPECT_EQ(j.status, 0);
  EXPECT_EQ(j.out.rfind("{\"sections\":[{\"title\":\"Global methods\",\"values\":[", 0), 0u);
  EXPECT_NE(j.out.find("{\"label\":\"Red\",\"call\":\"Red\",\"type\":\"Color\",\"value\":\"&cFF0000\"}"),
            std::string::npos);
}

#ifdef LOCALE_PLUGIN_PATH
// The locale report carries a value for every method of both classes, in plain text and JSON.
TEST(RbhostTest, LocaleReportCoversEveryMethod) {
  Outcome list = Rbhost({"--plugin", LOCALE_PLUGIN_PATH, "list"}, false);
  ASSERT_EQ(list.status, 0) << list.err;
  Outcome plain = Rbhost({"--plugin", LOCALE_PLUGIN_PATH, "report"}, false);
  Outcome json = Rbhost({"--plugin", LOCALE_PLUGIN_PATH, "report", "--json"}, false);
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(json.status, 0) << json.err;
  for (const char *section :
       {"Locale\n", "\nSystem\n", "\nLocaleInfo\n", "\nCurrencyFormatter\n", "\nSample amounts\n"})
    EXPECT_NE(plain.out.find(section), std::string::npos) << section;
  std::istringstream lines(list.out);
  std::string line, cls;
  while (std::getline(lines, line)) {
    if (line.rfind("class ", 0) == 0) {
      cls = line.substr(6);
      continue;
    }
    std::string name = line.substr(line.find_first_not_of(' '));
    name = name.substr(0, name.find_first_of(" ("));
    std::string call = "\"call\":\"" + (cls.empty() ? name : cls + "." + name);
    EXPECT_NE(json.out.find(call), std::string::npos) << call;
  }
  for (const std::string &text : {plain.out}) {
    std::istringstream report(text);
    while (std::getline(report, line)) EXPECT_LE(line.size(), 80u) << line;
  }
}
#endif

TEST(RbhostTest, HelpAndVersion) {
  Outcome r = Rbhost({"--help"}, false);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("rbhost [options] eval EXPR..."), std::string::npos);
  EXPECT_NE(r.out.find("LC_ALL"), std::string::npos);
  Outcome e = Rbhost({"eval", "--help"}, false);
  EXPECT_NE(e.out.find("Examples:"), std::string::npos);
  EXPECT_NE(e.out.find("&hFF"), std::string::npos);
  Outcome v = Rbhost({"--version"}, false);
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("rbhost ", 0), 0u);
}

TEST(RbhostTest, ErrorsAreOneLineWithNonZeroExit) {
  namespace fs = std::filesystem;
  std::string text = (fs::temp_directory_path() / "rbhost-test-text.so").string();
  std::ofstream(text) << "not a module\n";
  struct Case {
    std::vector<std::string> args;
    bool withPlugin;
    int status;
    std::string message;  // the start of the one line
  } cases[] = {
      {{"--bogus", "list"}, true, 2, "rbhost: unknown option --bogus"},
      {{"frobnicate"}, true, 2, "rbhost: unknown command \"frobnicate\""},
      {{}, true, 2, "rbhost: no command given"},
      {{"list", "--plugin"}, false, 2, "rbhost: option --plugin needs a value"},
      {{"--host-version", "five", "list"}, true, 2, "rbhost: --host-version wants X.Y"},
      {{"--system-version", "xyz", "list"}, true, 2, "rbhost: --system-version wants a hex word"},
      {{"--defaults", "/nonexistent.plist", "list"}, true, 2, "rbhost: defaults file not found"},
      {{"--system-root", "/nonexistent-root", "list"}, true, 2, "rbhost: system root is not a folder"},
      {{"list", "extra"}, true, 2, "rbhost: list takes no arguments"},
      {{"eval"}, true, 2, "rbhost: eval needs at least one expression"},
      {{"eval", "Add(1,"}, true, 2, "rbhost: malformed expression \"Add(1,\""},
      {{"eval", "Nope"}, true, 1, "rbhost: unknown method Nope"},
      {{"eval", "Nope.Increment"}, true, 1, "rbhost: unknown class Nope"},
      {{"eval", "Add(1)"}, true, 1, "rbhost: Add takes 2 arguments, not 1"},
      {{"eval", "Add(\"a\", 1)"}, true, 1, "rbhost: argument 1 of Add must be Integer, not String"},
      {{"--plugin", "/nonexistent/plugin.so", "list"}, false, 1, "rbhost: plug-in not found"},
      {{"--plugin", text, "list"}, false, 1, "rbhost: not a loadable module"},
      {{"--plugin", FIXTURE_NO_ENTRY_PATH, "list"}, false, 1, "rbhost: not a plug-in (no REALPluginMain)"},
  };
  for (const Case &c : cases) {
    Outcome r = Rbhost(c.args, c.withPlugin);
    std::string shown;
    for (const std::string &a : c.args) shown += a + " ";
    EXPECT_EQ(r.status, c.status) << shown << r.err;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << shown << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << ": " << r.err;
    EXPECT_EQ(r.out, "") << shown;
  }
  // Results before a failing expression are printed; the run stops at the failure.
  Outcome partial = Rbhost({"eval", "Add(1, 2)", "Nope", "Add(3, 4)"});
  EXPECT_EQ(partial.status, 1);
  EXPECT_EQ(partial.out, "3\n");
  fs::remove(text);
}

}  // namespace
