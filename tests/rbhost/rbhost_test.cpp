// rbhost run as a user would, against a fixture plug-in: the built and the installed binary.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>

#include "rbhost_cli.h"
#include "test_files.h"

namespace {

using run_program::Outcome;

// Runs rbhost as a child process with a fixture plug-in and checks what a user or script can
// observe: standard output, standard error and the exit status. Most tests go through the
// inherited Rbhost helper, which adds the plug-in unless told not to; those that need a redirected
// stream start the binary through run_program themselves. Each test runs for the built and the
// installed binary, and since each run is a new process, nothing carries over between runs.
// ShellWord serves the exit status table, which prints its commands to the test log.
RBHOST_CLI_SUITE(RbhostTest);

// A word as a shell would take it back, control bytes as \xHH so the log stays readable.
std::string ShellWord(const std::string &word) {
  std::string shown;
  // An empty word does not count as plain, so it is quoted and stays visible in the log.
  bool plain = !word.empty();
  for (char ch : word) {
    // char may be signed: without the cast a byte such as 0xFF would be negative, pass for a
    // control byte below and be outside what isalnum accepts.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) {
      // The longest text is four characters and the terminating zero, as in \x0A, so eight bytes
      // are enough.
      char escaped[8];
      (void)std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
      plain = false;
      // Skips the append below, which would add the raw control byte after its escape.
      continue;
    }
    // strchr also matches the terminating zero of its list, but a zero byte has already gone the
    // control way above. Once false, plain stays false for the rest of the word.
    plain = plain && (std::isalnum(byte) || std::strchr("_./=-", ch) != nullptr);
    shown += ch;
  }
  return plain ? shown : run_program::Quoted(shown);
}

TEST_P(RbhostTest, ListShowsDeclarationsInOrder) {
  Outcome r = Rbhost({"list"});
  EXPECT_EQ(r.status, 0) << r.err;
  // rfind with position 0 can match at the start alone, so a result of 0 means the output begins
  // with this text. The fixture may declare more after it without breaking the test.
  EXPECT_EQ(r.out.rfind("Add(a as Integer, b as Integer) as Integer\nHalf(x as Double) as Double\n", 0), 0u);
  EXPECT_NE(r.out.find("class Counter\n  Increment() as Integer\n  Offset as Integer\n"), std::string::npos);
  EXPECT_EQ(r.err, "");

  Outcome j = Rbhost({"--json", "list"});
  EXPECT_EQ(j.status, 0);
  // The JSON carries the same declaration strings as the plain list, in the same order.
  EXPECT_EQ(j.out.rfind("{\"globals\":[\"Add(a as Integer, b as Integer) as Integer\",", 0), 0u);
  EXPECT_NE(j.out.find("{\"name\":\"Counter\",\"methods\":[\"Increment() as Integer\""), std::string::npos);
}

TEST_P(RbhostTest, EvalPrintsOneLinePerExpression) {
  struct Case {
    const char *expression;
    // The expected line without its newline, which the loop below adds.
    const char *plain;
  } cases[] = {
      {"Add(2, -3)", "-1"},
      {"Half(5)", "2.5"},
      {"Half(-0.0)", "-0"},
      {"Half(1e300)", "5e+299"},
      // a decimal integer too wide for an Integer is a Double where one is declared
      {"Half(2147483648)", "1073741824"},
      {"Half(-99999999999)", "-49999999999.5"},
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
  // The expressions all go into one run, so the test also checks that the results come out in the
  // order given. Some values by hand: Half(2147483648) is 1073741824, Mix(1, 2, 171) ends in AB
  // because 171 is hex AB, and a doubled quote inside a string stands for one quote.
  std::vector<std::string> args = {"eval"};
  std::string expected;
  for (const Case &c : cases) {
    args.push_back(c.expression);
    expected += std::string(c.plain) + "\n";
  }
  Outcome r = Rbhost(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
  // nil and the empty string told apart when asked
  Outcome nil = Rbhost({"eval", "--show-nil", "NilString", "Greeting(\"\")", "Add(1, 1)"});
  EXPECT_EQ(nil.status, 0) << nil.err;
  // Greeting("") returns "Hello, " and is printed as it is; --show-nil changes the nil line alone.
  EXPECT_EQ(nil.out, "(nil)\nHello, \n2\n");
}

TEST_P(RbhostTest, OneInstancePerClassForTheRun) {
  Outcome r =
      Rbhost({"eval", "Counter.Increment", "Counter.Increment", "Constructed", "Counter.Label(\"n=\")"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The second Increment goes on from the first, and Label still sees 102, so the three calls
  // reached the same object. A new instance for each expression would repeat 101.
  EXPECT_EQ(r.out, "101\n102\n1\nn=102,000\n");
}

TEST_P(RbhostTest, JsonGivesTypesAndStringDetails) {
  Outcome r = Rbhost({"--json", "eval", "Greeting(\"x\")", "NilString", "Utf16Text", "RawBoolean(7)", "Red",
                      "Add(1,2)", "Half(3)"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The text is compared whole, so the order of the keys is fixed too. length counts the bytes the
  // plug-in returned, not those printed: Utf16Text has 2 + 2 + 4 = 8 bytes in UTF-16, while its
  // value here takes 1 + 2 + 4 = 7 in UTF-8. A Boolean also shows the raw number behind it, 7 for
  // true.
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

// Bytes that are not UTF-8, in the call and in the value, still make JSON a parser takes.
TEST_P(RbhostTest, JsonIsValidUtf8InEveryField) {
  // The # ends the \xFF escape in the source and leaves a valid byte between two bad ones, so each
  // must be replaced by itself.
  Outcome r = Rbhost({"--json", "eval", "Greeting(\"\xFF#\xC3\")", "  Add(1, 2) \xFE"});
  // the second expression is malformed: the first line is all there is, then the error
  EXPECT_EQ(r.status, 2);
  std::istringstream lines(r.out);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  nlohmann::json j;
  // The parser throws on bytes that are not UTF-8, so parsing is itself the check; the ASSERT
  // stops before j is read without a value.
  ASSERT_NO_THROW(j = nlohmann::json::parse(line)) << line;
  // Each bad byte becomes one U+FFFD, written EF BF BD in UTF-8.
  EXPECT_EQ(j["call"], "Greeting(\"\xEF\xBF\xBD#\xEF\xBF\xBD\")");
  // 7 for "Hello, " and 3 for the argument; counted after the replacement it would be 14.
  EXPECT_EQ(j["length"], 10);  // the bytes as the plug-in got them
  // Columns count from 1 and include the leading blanks: Add starts at 3, the closing parenthesis
  // is 11, a blank is 12 and the bad byte 13. On standard error the byte is shown as \xFE rather
  // than replaced.
  EXPECT_EQ(r.err, "rbhost: malformed expression \"  Add(1, 2) \\xFE\": unexpected text at column 13\n");
}

TEST_P(RbhostTest, TraceShowsLookupsOnStandardError) {
  Outcome r = Rbhost({"--trace", "eval", "Add(1, 1)"});
  EXPECT_EQ(r.status, 0);
  // The trace must not mix with the results, or a script reading standard output would break.
  EXPECT_EQ(r.out, "2\n");
  EXPECT_EQ(r.err.rfind("resolve RegisterPluginVersion found\nresolve REALBuildString found\n", 0), 0u)
      << r.err;
  EXPECT_NE(r.err.find("resolve PluginRegisterClass found\n"), std::string::npos);
  EXPECT_EQ(r.err.find("call "), std::string::npos);  // lookups only
}

TEST_P(RbhostTest, ReportCallsEveryValueWithoutArguments) {
  Outcome r = Rbhost({"report"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Red comes first under its heading because Add and Half, declared ahead of it, need arguments
  // and so get no row.
  EXPECT_NE(r.out.find("Global methods\n  Red "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("&cFF0000\n"), std::string::npos);
  EXPECT_NE(r.out.find("\nCounter\n  Increment"), std::string::npos);
  for (const std::string &line : {std::string("  MainRuns"), std::string("  Offset")})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  // nil is shown as such, never as a blank
  size_t nil = r.out.find("  NilString ");
  // Has to be an ASSERT: substr below throws when its start is npos.
  ASSERT_NE(nil, std::string::npos) << r.out;
  // Cuts out the one row, from its label up to the next newline, so that a (nil) elsewhere in the
  // report cannot satisfy the check.
  EXPECT_EQ(r.out.substr(nil, r.out.find('\n', nil) - nil).ends_with(" (nil)"), true) << r.out;
  Outcome j = Rbhost({"report", "--json"});
  EXPECT_EQ(j.status, 0);
  nlohmann::json doc = nlohmann::json::parse(j.out);
  EXPECT_EQ(doc["format"], 1);
  // Parsed objects are compared, so key order and spacing do not matter here, unlike in the eval
  // test above.
  EXPECT_EQ(doc["values"]["Red"],
            nlohmann::json::parse(R"({"call":"Red","type":"Color","value":"&cFF0000"})"));
  EXPECT_EQ(doc["sections"][0]["title"], "Global methods");
  EXPECT_EQ(doc["sections"][0]["values"][0]["label"], "Red");
}

TEST_P(RbhostTest, HelpAndVersion) {
  // No plug-in is named in any of these runs: help and version have to work without the fixture.
  Outcome r = Rbhost({"--help"}, false);
  EXPECT_EQ(r.status, 0);
  for (const char *text : {"rbhost [options] eval EXPR...", "rbhost [options] locales", "--locale NAME",
                           "--tz ZONE", "--show-nil", "LC_ALL", "Exit status"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  Outcome e = Rbhost({"eval", "--help"}, false);
  EXPECT_NE(e.out.find("Examples:"), std::string::npos);
  EXPECT_NE(e.out.find("&hFF"), std::string::npos);
  EXPECT_NE(e.out.find("share/doc/rbhost/reference.md"), std::string::npos)
      << "eval's help names the reference";
  EXPECT_NE(Rbhost({"list", "--help"}, false).out.find("--describe"), std::string::npos);
  // Help asked for ahead of the command still gives that command's own page, which opens with its
  // usage line.
  EXPECT_EQ(Rbhost({"-h", "locales"}, false).out.rfind("rbhost [options] locales\n", 0), 0u);
  Outcome v = Rbhost({"--version"}, false);
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "rbhost " RBHOST_VERSION " (host version 5.5)\n");
}

// Every kind of output, help and version included, fails the run when it cannot be written.
TEST_P(RbhostTest, OutputThatCannotBeWrittenExitsOne) {
  // Writes to /dev/full fail with "no space left", which stands in for a full disk. Where the
  // device is missing there is nothing to test.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const std::vector<std::vector<std::string>> runs = {
      {"--help"},           {"--version"}, {"eval", "--help"},   {"list"},
      {"eval", "Add(1,2)"}, {"report"},    {"--json", "report"}, {"locales"},
  };
  for (const std::vector<std::string> &run : runs) {
    SCOPED_TRACE(::testing::PrintToString(run));
    // The plug-in is named by hand because this run bypasses Rbhost, which has no way to redirect
    // the output.
    std::vector<std::string> args = {"--plugin", FIXTURE_PLUGIN_PATH};
    args.insert(args.end(), run.begin(), run.end());
    const Outcome r = run_program::RunWithOutputTo(GetParam().path, args, "/dev/full");
    EXPECT_EQ(r.status, 1);
    // The whole of standard error is compared, so the failure may be reported once and no more.
    EXPECT_EQ(r.err, "rbhost: cannot write the output: No space left on device\n");
  }
}

// Output goes in blocks, yet a message on standard error still comes after every line printed
// before it: with both streams in one file, a run of more than a block and then an error reads
// in order, and so does a short one.
TEST_P(RbhostTest, OutputAndMessagesKeepTheirOrder) {
  // 20000 lines of "3" and a newline make 40000 bytes.
  for (size_t lines : {size_t{2}, size_t{20000}}) {
    // In sh -c the word after the script becomes $0 and the rest "$@", so the second "sh" is a
    // placeholder; without it the binary's path would be lost. exec puts rbhost in the shell's
    // place with standard error joined to standard output.
    std::vector<std::string> args = {"-c",       "exec \"$@\" 2>&1",  "sh",  GetParam().path,
                                     "--plugin", FIXTURE_PLUGIN_PATH, "eval"};
    args.insert(args.end(), lines, "Add(1, 2)");
    args.emplace_back("Nope");
    const Outcome r = run_program::Run("sh", args);
    EXPECT_NE(r.status, 0);
    std::string expected;
    for (size_t i = 0; i < lines; ++i) expected += "3\n";
    // A plain comparison in EXPECT_TRUE keeps a failure from printing both long texts; the last 80
    // bytes are shown instead. The size test stops the subtraction from wrapping round on short
    // output.
    EXPECT_TRUE(r.out == expected + "rbhost: unknown method Nope\n")
        << lines << " lines; the end: " << r.out.substr(r.out.size() > 80 ? r.out.size() - 80 : 0);
  }
}

TEST_P(RbhostTest, OptionsTheGnuWay) {
  EXPECT_EQ(Rbhost({"--plugin=" FIXTURE_PLUGIN_PATH, "eval", "Add(1, 2)"}, false).out, "3\n");
  // An option after the expressions is still read as an option and not as one more expression.
  EXPECT_EQ(Rbhost({"eval", "Add(1, 2)", "--json"}).out,
            "{\"call\":\"Add(1, 2)\",\"type\":\"Integer\",\"value\":3}\n");
  // After -- the word --json is an operand, so eval tries to parse it and fails at its first
  // character.
  Outcome dashes = Rbhost({"eval", "--", "--json"});
  EXPECT_EQ(dashes.status, 2);
  EXPECT_EQ(dashes.err, "rbhost: malformed expression \"--json\": a name is expected at column 1\n");
  // The option takes the next word whatever it is, which leaves no command; the message names the
  // swallowed word so that the user can see why.
  Outcome swallowed = Rbhost({"--plugin", "report"}, false);
  EXPECT_EQ(swallowed.status, 2);
  EXPECT_EQ(swallowed.err, "rbhost: no command given: --plugin took \"report\" as its value\n");
}

// The exit statuses a script can tell apart: 0 done; 2 what the user wrote wrong, every option
// that takes a path included; 1 what failed on the system. Each failure is one line.
TEST_P(RbhostTest, ExitStatusTable) {
  test_files::TempFolder dir;
  // One plain file serves several rows: as a plug-in that will not load, as a path component that
  // is not a directory, and as a system root that is not a folder.
  std::string text = dir.Write("text.so", "not a module\n");
  std::string fifo = dir.Path() + "/fifo";
  // Opening a FIFO to read normally blocks until a writer comes, and none does here, so rbhost has
  // to tell the kind of file before such an open or the test would hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The status depends on where the failure lies: a plug-in path that does not exist gives 2,
  // while text.so, which exists but is no module, gives 1.
  struct Case {
    std::vector<std::string> args;
    // False in the rows that name their own --plugin or leave its value out; the fixture would
    // otherwise be given as well.
    bool withPlugin;
    int status;
    std::string message;    // the whole line, or its start when it ends in "..."; for 0, the output
    bool fullDisk = false;  // standard output to /dev/full
  } cases[] = {
      {{"eval", "Add(1, 2)"}, true, 0, "3"},
      {{"--tz", "", "eval", "Add(1, 2)"}, true, 0, "3"},
      {{"--color=never", "report"}, true, 0, "Global methods ..."},
      {{"--bogus", "list"}, true, 2, "rbhost: unknown option --bogus (see rbhost --help)"},
      {{"frobnicate"}, true, 2, "rbhost: unknown command \"frobnicate\" ..."},
      {{}, true, 2, "rbhost: no command given ..."},
      {{"list", "--plugin"}, false, 2, "rbhost: option --plugin needs a value (see rbhost --help)"},
      {{"--host-version", "five", "list"},
       true,
       2,
       "rbhost: --host-version wants X.Y, such as 5.5, not \"five\""},
      {{"--system-version", "xyz", "list"}, true, 2, "rbhost: --system-version wants a hex word ..."},
      {{"--defaults", "/nonexistent.plist", "list"},
       true,
       2,
       "rbhost: cannot use defaults file /nonexistent.plist: no such file"},
      {{"--defaults", dir.Path(), "list"},
       true,
       2,
       "rbhost: cannot use defaults file " + dir.Path() + ": a directory, not a file"},
      {{"--defaults", fifo, "list"},
       true,
       2,
       "rbhost: cannot use defaults file " + fifo + ": a FIFO, not a file"},
      {{"--defaults", "/dev/zero", "list"},
       true,
       2,
       "rbhost: cannot use defaults file /dev/zero: a device, not a file"},
      {{"--defaults", text + "/x", "list"},
       true,
       2,
       "rbhost: cannot use defaults file " + text + "/x: a part of the path is not a directory"},
      {{"--defaults-only", "list"}, true, 2, "rbhost: --defaults-only needs --defaults FILE ..."},
      {{"--system-root", "/nonexistent-root", "list"},
       true,
       2,
       "rbhost: system root not found: /nonexistent-root"},
      {{"--system-root", text, "list"}, true, 2, "rbhost: system root is a file, not a folder: " + text},
      {{"list", "extra"}, true, 2, "rbhost: list takes no arguments, not \"extra\""},
      {{"eval"}, true, 2, "rbhost: eval needs at least one expression ..."},
      {{"eval", "Add(1,"}, true, 2, "rbhost: malformed expression \"Add(1,\" ..."},
      {{"eval", "Add(1, 2147483648)"},
       true,
       2,
       "rbhost: malformed expression \"Add(1, 2147483648)\": integer out of the 32-bit range at column 8"},
      {{"eval", "Nope"}, true, 2, "rbhost: unknown method Nope"},
      {{"eval", "Nope.Increment"}, true, 2, "rbhost: unknown class Nope"},
      {{"eval", "Add(1)"}, true, 2, "rbhost: Add takes 2 arguments, not 1"},
      {{"eval", "Add(\"a\", 1)"}, true, 2, "rbhost: argument 1 of Add must be Integer, not String"},
      {{"--plugin", "/nonexistent/plugin.so", "list"},
       false,
       2,
       "rbhost: plug-in not found: /nonexistent/plugin.so"},
      {{"--plugin", dir.Path(), "list"},
       false,
       2,
       "rbhost: plug-in is a directory, not a file: " + dir.Path()},
      {{"--plugin", fifo, "list"}, false, 2, "rbhost: plug-in is a FIFO (named pipe), not a file: " + fifo},
      {{"--plugin", text, "list"}, false, 1, "rbhost: " + text + ": not a loadable module ..."},
      {{"--plugin", "", "list"}, false, 2, "rbhost: option --plugin needs a value, not an empty one"},
      {{"--color=sometimes", "report"},
       true,
       2,
       "rbhost: --color wants auto, always or never, not \"sometimes\""},
      {{"eval", "Add(1, 2.5)"}, true, 2, "rbhost: argument 2 of Add must be Integer, not Double"},
      {{"eval", "Add(1, 2)"}, true, 1, "rbhost: cannot write the output: No space left on device", true},
      {{"--plugin", FIXTURE_NO_ENTRY_PATH, "list"},
       false,
       1,
       "rbhost: not a plug-in (no REALPluginMain) ..."},
      // control bytes in what the user typed are shown, never sent to the terminal
      {{"--\x1B[31mbogus", "list"}, true, 2, "rbhost: unknown option --\\x1B[31mbogus (see rbhost --help)"},
      {{"\x1B[2J"}, true, 2, "rbhost: unknown command \"\\x1B[2J\" ..."},
      {{"list", "a\nb"}, true, 2, "rbhost: list takes no arguments, not \"a\\x0Ab\""},
      {{"--host-version", "5\n5", "list"},
       true,
       2,
       "rbhost: --host-version wants X.Y, such as 5.5, not \"5\\x0A5\""},
      {{"--system-version", "\x07", "list"},
       true,
       2,
       "rbhost: --system-version wants a hex word, such as 1058, not \"\\x07\""},
      {{"--defaults", "/no\nsuch", "list"},
       true,
       2,
       "rbhost: cannot use defaults file /no\\x0Asuch: no such file"},
      {{"--plugin", "/no\x1B]0;x\x07", "list"}, false, 2, "rbhost: plug-in not found: /no\\x1B]0;x\\x07"},
      {{"eval", "No\x1Bpe"}, true, 2, "rbhost: malformed expression \"No\\x1Bpe\" ..."},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = c.args;
    if (c.withPlugin) args.insert(args.begin(), {"--plugin", FIXTURE_PLUGIN_PATH});
    // Rbhost gets c.args and not args, since it adds the plug-in itself and would otherwise pass
    // it twice.
    Outcome r = c.fullDisk ? run_program::RunWithOutputTo(GetParam().path, args, "/dev/full")
                           : Rbhost(c.args, c.withPlugin);
    std::string shown;
    for (const std::string &a : c.args) shown += " " + ShellWord(a);
    // Set after the run, it names the command in the failures of the checks that follow.
    SCOPED_TRACE(shown);
    // The table as it ran, for a reader of the test log.
    std::printf("%d  rbhost%s%s\n", r.status, shown.c_str(), c.fullDisk ? " >/dev/full" : "");
    EXPECT_EQ(r.status, c.status) << r.err;
    // In a row with status 0 the message describes standard output, and standard error has to be
    // empty.
    if (c.status == 0) {
      EXPECT_EQ(r.err, "");
      if (c.message.ends_with(" ...")) {
        // The 4 is the length of " ...", blank included: "Global methods ..." asks for output that
        // begins with "Global methods".
        EXPECT_EQ(r.out.rfind(c.message.substr(0, c.message.size() - 4), 0), 0u) << r.out;
      } else {
        EXPECT_EQ(r.out, c.message + "\n");
      }
      // The checks below are for failing runs, where the message is on standard error.
      continue;
    }
    if (c.message.ends_with(" ...")) {
      EXPECT_EQ(r.err.rfind(c.message.substr(0, c.message.size() - 4), 0), 0u) << r.err;
    } else {
      EXPECT_EQ(r.err, c.message + "\n");
    }
    // One newline in all means one line, also where the user's own words held a newline, as in
    // "a\nb", which must come out as \x0A.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // The cast matters here too: with a signed char, the bytes of UTF-8 text beyond ASCII would be
    // negative and counted as control bytes.
    EXPECT_EQ(std::count_if(r.err.begin(), r.err.end(),
                            [](char ch) { return ch != '\n' && static_cast<unsigned char>(ch) < 0x20; }),
              0)
        << r.err;
    // A failing row prints no result, so a script cannot take part of an answer for a whole one.
    EXPECT_EQ(r.out, "");
  }
  // Results before a failing expression are printed; the run stops at the failure.
  Outcome partial = Rbhost({"eval", "Add(1, 2)", "Nope", "Add(3, 4)"});
  EXPECT_EQ(partial.status, 2);
  // The 3 was printed before Nope failed; a 7 after it would mean that the run had gone on.
  EXPECT_EQ(partial.out, "3\n");
}

}  // namespace
