// rbhost given every option malformed, a plug-in that is missing, unreadable or not a plug-in,
// and a defaults file it cannot use: one line on standard error, a non-zero exit, no output,
// and no hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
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
    EXPECT_EQ(Slurp(err), "rbhost: cannot write the output\n");
  }
}

}  // namespace
