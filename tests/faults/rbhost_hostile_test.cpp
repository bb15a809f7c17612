// rbhost given every option malformed, a plug-in that is missing, unreadable or not a plug-in,
// and a defaults file it cannot use: one line on standard error, a non-zero exit, no output,
// and no hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "plugin_test_support.h"
#include "run_program.h"

namespace {

using run_program::Outcome;
using run_program::Quoted;
using run_program::Slurp;

Outcome RunRbhost(const plugin_test::TempTree &, const std::vector<std::string> &args) {
  return run_program::Run(RBHOST_PROGRAM, args);
}

TEST(RbhostHostile, EveryBadInvocationIsOneLineAndANonZeroExit) {
  plugin_test::TempTree tree;
  std::string text = tree.Write("notes.txt", "hello\n");
  std::string badPlist = tree.Write("bad.plist", "<plist><dict><key>NSCurrencySymbol</key>");
  std::string arrayPlist = tree.Write("array.plist", "<plist><array/></plist>");
  std::string unreadable = tree.Write("secret.plist", "<plist><dict/></plist>");
  std::string unreadablePlugin = tree.Write("secret.so", "not a module");
  chmod(unreadable.c_str(), 0);
  chmod(unreadablePlugin.c_str(), 0);
  const std::string platformLibrary =
      std::string(plugin_test::PluginPath())
          .substr(0, std::string(plugin_test::PluginPath()).rfind("/rbhost/")) +
      "/libMacPlatform.so";
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--plugin"},
      {"--host-version"},
      {"--host-version", "abc", "list"},
      {"--host-version", "5.5.5", "list"},
      {"--host-version", "1e999", "list"},
      {"--host-version", "nan", "list"},
      {"--host-version", "", "list"},
      {"--system-version"},
      {"--system-version", "xyz", "list"},
      {"--system-version", "123456789", "list"},
      {"--system-version", "-1", "list"},
      {"--defaults"},
      {"--system-root"},
      {"--system-root", tree.root() + "/none", "list"},
      {"--system-root", text, "list"},
      {"--bogus", "list"},
      {"-", "list"},
      {"frobnicate"},
      {"eval"},
      {"eval", "Bad(("},
      {"eval", "GetLabelString(1"},
      {"eval", "GetLabelString(\"unclosed)"},
      {"eval", "GetLabelString(99999999999)"},
      {"eval", "GetLabelString(&hFFFFFFFFF)"},
      {"eval", "GetLabelString(1e400)"},
      {"eval", "NoSuch()"},
      {"eval", "NoSuch.Class()"},
      {"eval", "GetLabelString(1, 2)"},
      {"eval", "LocaleInfo.DayName(\"x\")"},
      {"eval", std::string("GetLabelString(\"a\nb\")")},
      {"list", "extra"},
      {"report", "extra"},
      {"--plugin", tree.root() + "/none.so", "list"},
      {"--plugin", tree.root(), "list"},
      {"--plugin", text, "list"},
      {"--plugin", platformLibrary, "list"},
      {"--defaults", tree.root() + "/none.plist", "list"},
      {"--defaults", tree.root(), "list"},
      {"--defaults", text, "list"},
      {"--defaults", badPlist, "list"},
      {"--defaults", arrayPlist, "list"},
  };
  std::vector<std::vector<std::string>> all = cases;
  // Permissions mean nothing to the superuser.
  if (geteuid() != 0) {
    all.push_back({"--defaults", unreadable, "list"});
    all.push_back({"--plugin", unreadablePlugin, "list"});
  }
  for (const std::vector<std::string> &args : all) {
    std::string shown;
    for (const std::string &a : args) shown += " [" + a + "]";
    SCOPED_TRACE("rbhost" + shown);
    Outcome r = RunRbhost(tree, args);
    EXPECT_NE(r.status, 0);
    EXPECT_LT(r.status, 124) << "killed, timed out or crashed";
    EXPECT_TRUE(r.out.empty()) << r.out;
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
    EXPECT_TRUE(r.err.starts_with("rbhost: ")) << r.err;
  }
}

}  // namespace

namespace {

// Output that cannot be written is a failure with a message, not a silent success.
TEST(RbhostHostile, OutputThatCannotBeWrittenFails) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  plugin_test::TempTree tree;
  std::string err = tree.root() + "/err";
  for (const char *command : {"list", "report"}) {
    SCOPED_TRACE(command);
    std::string line =
        "timeout 20 " + Quoted(RBHOST_PROGRAM) + " " + command + " >/dev/full 2>" + Quoted(err);
    int raw = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_NE(WEXITSTATUS(raw), 0);
    EXPECT_LT(WEXITSTATUS(raw), 124);
    EXPECT_EQ(Slurp(err), "rbhost: cannot write the output: No space left on device\n");
  }
}

}  // namespace

namespace {

std::string Prefs(const std::string &name) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>System</key><dict>"
         "<key>System</key><dict><key>ComputerName</key><string>" +
         name + "</string></dict></dict></dict></plist>\n";
}

// The computer name from a system root laid out as a hostile or unlucky user would: files
// that are huge, FIFOs or devices, links and linked folders that lead out of the root. Never a
// hang or an abort, and never a name from outside the root.
TEST(RbhostHostile, ComputerNameReadsOnlyBoundedFilesInsideTheRoot) {
  namespace fs = std::filesystem;
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  const std::string hostJson = "\"value\":\"" + std::string(host) + "\"";
  const std::string nilJson = "\"nil\":true";
  const std::string prefsPath = "var/db/SystemConfiguration/preferences.xml";
  std::string e200;
  for (int i = 0; i < 200; ++i) e200 += "\u00E9";
  struct Case {
    const char *what;
    const char *version;
    std::function<void(const fs::path &root, const fs::path &outside)> lay;
    std::string expected;  // a part of the JSON line
  };
  auto link = [](const fs::path &target, const fs::path &at) {
    fs::create_directories(at.parent_path());
    fs::create_symlink(target, at);
  };
  auto write = [](const fs::path &at, const std::string &text) {
    fs::create_directories(at.parent_path());
    std::ofstream(at, std::ios::binary) << text;
  };
  const Case cases[] = {
      {"100 GB preferences", "1000",
       [&](const fs::path &r, const fs::path &) {
         write(r / prefsPath, "");
         fs::resize_file(r / prefsPath, 100ull << 30);
       },
       nilJson},
      {"preferences as a FIFO", "1000",
       [&](const fs::path &r, const fs::path &) {
         fs::create_directories((r / prefsPath).parent_path());
         mkfifo((r / prefsPath).c_str(), 0600);
       },
       nilJson},
      {"preferences linked out", "1000",
       [&](const fs::path &r, const fs::path &o) {
         write(o / "prefs.xml", Prefs("Outside"));
         link(o / "prefs.xml", r / prefsPath);
       },
       nilJson},
      {"preferences folder linked out", "1000",
       [&](const fs::path &r, const fs::path &o) {
         write(o / "db/SystemConfiguration/preferences.xml", Prefs("Outside"));
         link(o / "db", r / "var/db");
       },
       nilJson},
      {"preferences linked to a climb", "1000",
       [&](const fs::path &r, const fs::path &) {
         write(r / "prefs.xml", Prefs("Inside"));
         link("../../../../../../../prefs.xml", r / prefsPath);
       },
       "\"value\":\"Inside\""},
      {"machine-info as a FIFO", "1058",
       [&](const fs::path &r, const fs::path &) {
         fs::create_directories(r / "etc");
         mkfifo((r / "etc/machine-info").c_str(), 0600);
       },
       hostJson},
      {"machine-info linked to a device", "1058",
       [&](const fs::path &r, const fs::path &) { link("/dev/zero", r / "etc/machine-info"); }, hostJson},
      {"machine-info linked out", "1058",
       [&](const fs::path &r, const fs::path &o) {
         write(o / "info", "PRETTY_HOSTNAME=Outside\n");
         link(o / "info", r / "etc/machine-info");
       },
       hostJson},
      {"etc linked out", "1058",
       [&](const fs::path &r, const fs::path &o) {
         write(o / "etc/machine-info", "PRETTY_HOSTNAME=Outside\n");
         link(o / "etc", r / "etc");
       },
       hostJson},
      {"machine-info past its limit", "1058",
       [&](const fs::path &r, const fs::path &) {
         write(r / "etc/machine-info", "PRETTY_HOSTNAME=Big\n" + std::string(1 << 20, '#'));
       },
       hostJson},
      // The classic name is at most 255 bytes, cut before a character that does not fit.
      {"a long name, classic", "0FFF",
       [&](const fs::path &r, const fs::path &) {
         write(r / "etc/machine-info", "PRETTY_HOSTNAME=" + e200 + "\n");
       },
       "\"value\":\"" + e200.substr(0, 254) + "\",\"nil\":false,\"encoding\":null,\"length\":254"},
      {"a long name", "1058",
       [&](const fs::path &r, const fs::path &) {
         write(r / "etc/machine-info", "PRETTY_HOSTNAME=" + e200 + "\n");
       },
       "\"value\":\"" + e200 + "\",\"nil\":false,\"encoding\":256,\"length\":400"},
      // Untagged system text that is not UTF-8 reads as Latin-1.
      {"a Latin-1 name, classic", "0FFF",
       [&](const fs::path &r, const fs::path &) {
         write(r / "etc/machine-info", std::string("PRETTY_HOSTNAME=K") + '\xFC' + "che\n");
       },
       "\"value\":\"K\u00FCche\",\"nil\":false,\"encoding\":null,\"length\":6"},
      {"a Latin-1 name", "1058",
       [&](const fs::path &r, const fs::path &) {
         write(r / "etc/machine-info", std::string("PRETTY_HOSTNAME=K") + '\xFC' + "che\n");
       },
       "\"value\":\"K\u00FCche\",\"nil\":false,\"encoding\":256,\"length\":10"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    plugin_test::TempTree tree;
    const fs::path root = fs::path(tree.root()) / "root", outside = fs::path(tree.root()) / "outside";
    fs::create_directories(root);
    fs::create_directories(outside);
    c.lay(root, outside);
    const Outcome r = run_program::Run(RBHOST_PROGRAM,
                                       {"--system-version", c.version, "--system-root", root.string(),
                                        "--json", "eval", "LocaleInfo.ComputerName"},
                                       10);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
  }
}

}  // namespace

namespace {

// Locale names no system has: each is the C locale or a locale ICU knows, the run succeeds, and
// at most one warning line is printed, whatever bytes the name holds.
TEST(RbhostHostile, LocaleNamesOfEveryShape) {
  const std::vector<std::string> names = {
      std::string(10000, 'a'),
      "de_DE" + std::string(5000, '@'),
      "a\nb",
      "\x1b[31mred",
      "\xff\xfe_\xc3",
      "de_DE@currency=",
      "de_DE@currency=XYZ;calendar=x",
      "@",
      "..",
      ".UTF-8",
      "@euro",
      "sr@latin@cyrillic",
      "en_US.",
      "_DE",
      "de__DE",
      "-",
      "root",
      "und_XX",
  };
  for (const std::string &name : names) {
    SCOPED_TRACE("LANG=" + name.substr(0, 40));
    Outcome r = run_program::Run(
        "env", {"-u", "LC_ALL", "-u", "LC_TIME", "-u", "LC_MONETARY", "-u", "LC_CTYPE", "LANG=" + name,
                RBHOST_PROGRAM, "eval", "LocaleInfo.MonthName(1)", "CurrencyFormatter.CurrencyCode",
                "CurrencyFormatter.Format(-1234.5)", "GetSystemEncoding"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4) << r.out;
    if (!r.err.empty()) {
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
      EXPECT_TRUE(r.err.starts_with("rbhost: locale \"")) << r.err;
      EXPECT_TRUE(r.err.ends_with("is not known; C is used\n")) << r.err;
    }
  }
}

}  // namespace
