// rbhost given every option malformed, a plug-in that is missing, unreadable or not a plug-in,
// and a defaults file it cannot use: one line on standard error, a non-zero exit, no output,
// and no hang.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plugin_test_support.h"
#include "run_program.h"
#include "sanitizers.h"
#include "test_files.h"

namespace {

using run_program::Outcome;
using test_files::ReadFile;

Outcome RunRbhost(const test_files::TempFolder &, const std::vector<std::string> &args) {
  return run_program::Run(RBHOST_PROGRAM, args);
}

TEST(RbhostHostile, EveryBadInvocationIsOneLineAndANonZeroExit) {
  test_files::TempFolder tree;
  std::string text = tree.Write("notes.txt", "hello\n");
  std::string badPlist = tree.Write("bad.plist", "<plist><dict><key>NSCurrencySymbol</key>");
  std::string arrayPlist = tree.Write("array.plist", "<plist><array/></plist>");
  std::string unreadable = tree.Write("secret.plist", "<plist><dict/></plist>");
  std::string unreadablePlugin = tree.Write("secret.so", "not a module");
  const std::string fifo = tree.Path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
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
      {"--system-root", tree.Path() + "/none", "list"},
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
      {"--plugin", tree.Path() + "/none.so", "list"},
      {"--plugin", tree.Path(), "list"},
      {"--plugin", text, "list"},
      {"--plugin", platformLibrary, "list"},
      {"--defaults", tree.Path() + "/none.plist", "list"},
      {"--defaults", tree.Path(), "list"},
      {"--defaults", text, "list"},
      {"--defaults", badPlist, "list"},
      {"--defaults", arrayPlist, "list"},
      // a FIFO or a device in a file's place must not hang the open or the read
      {"--defaults", fifo, "list"},
      {"--plugin", fifo, "list"},
      {"--defaults", "/dev/zero", "list"},
      {"--plugin", "/dev/zero", "list"},
      {"--system-root", "/dev/null", "list"},
      {"--defaults-only", "list"},
      {"--locale", "", "report"},
      {"--color=maybe", "report"},
      {"--plugin", "report"},
      {"--json=1", "list"},
      {"--\x1b[2Jx", "list"},
      {"\x1b]0;title\x07", "list"},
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

// A plug-in file cut short (a download that stopped, a full disk) is refused with the reason
// before it is mapped: dlopen of such a file dies of SIGBUS.
TEST(RbhostHostile, ModulesCutShortAreRefusedBeforeLoading) {
  test_files::TempFolder tree;
  const std::string module = ReadFile(plugin_test::PluginPath());
  ASSERT_GT(module.size(), 10000u);
  for (size_t keep : {size_t{0}, size_t{3}, size_t{63}, size_t{64}, size_t{500}, size_t{5000},
                      module.size() / 2, module.size() - 1}) {
    SCOPED_TRACE(keep);
    std::string cut = tree.Write("t.so", module.substr(0, keep));
    Outcome r = RunRbhost(tree, {"--plugin", cut, "list"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(r.err.starts_with("rbhost: " + cut + ": not a loadable module (")) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

// Output that cannot be written is a failure with a message, not a silent success.
TEST(RbhostHostile, OutputThatCannotBeWrittenFails) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const char *command : {"list", "report"}) {
    SCOPED_TRACE(command);
    const Outcome r = run_program::RunWithOutputTo(RBHOST_PROGRAM, {command}, "/dev/full");
    EXPECT_NE(r.status, 0);
    EXPECT_LT(r.status, 124);
    EXPECT_EQ(r.err, "rbhost: cannot write the output: No space left on device\n");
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
    test_files::WriteFile(at.string(), text);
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
      // With no pretty name, the root's own host name, read with the same care.
      {"the root's hostname", "1058",
       [&](const fs::path &r, const fs::path &) { write(r / "etc/hostname", "# set up by hand\nrootbox\n"); },
       "\"value\":\"rootbox\""},
      {"hostname under a pretty name", "1058",
       [&](const fs::path &r, const fs::path &) {
         write(r / "etc/hostname", "rootbox\n");
         write(r / "etc/machine-info", "PRETTY_HOSTNAME=Pretty\n");
       },
       "\"value\":\"Pretty\""},
      {"hostname linked out", "1058",
       [&](const fs::path &r, const fs::path &o) {
         write(o / "hostname", "outside\n");
         link(o / "hostname", r / "etc/hostname");
       },
       hostJson},
      {"hostname as a FIFO", "1058",
       [&](const fs::path &r, const fs::path &) {
         fs::create_directories(r / "etc");
         mkfifo((r / "etc/hostname").c_str(), 0600);
       },
       hostJson},
      {"hostname past its limit", "1058",
       [&](const fs::path &r, const fs::path &) {
         write(r / "etc/hostname", "big\n" + std::string(1 << 20, '#'));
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
    test_files::TempFolder tree;
    const fs::path root = fs::path(tree.Path()) / "root", outside = fs::path(tree.Path()) / "outside";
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

namespace {

// 8 GiB that take no disk: refused from its size, at once, before a byte is read.
TEST(RbhostHostile, AnOversizedDefaultsFileIsRefusedAtOnce) {
  test_files::TempFolder tree;
  const std::string big = tree.Write("big.plist", "");
  ASSERT_EQ(truncate(big.c_str(), 8LL << 30), 0);
  const auto start = std::chrono::steady_clock::now();
  Outcome r = RunRbhost(tree, {"--defaults", big, "eval", "CurrencyFormatter.CurrencySymbol"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3) * sanitizers::kTimeScale);
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_NE(r.err.find("too large (8589934592 bytes"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
}

// The defaults file is spoilt while an eval of many expressions runs. Each answer is a line of
// 4,000 bytes, so rbhost blocks on the full pipe after a few lines and is held there until the
// file has changed: most expressions are answered after it. They keep the values read before,
// and rbhost says so once.
TEST(RbhostHostile, ADefaultsFileSpoiltDuringAnEvalKeepsItsValuesWithOneWarning) {
  const std::string name(4000, 'M');
  const struct {
    const char *how;
    void (*spoil)(const std::string &path);
    const char *problem;
  } cases[] = {
      {"emptied", [](const std::string &p) { ASSERT_EQ(truncate(p.c_str(), 0), 0); }, "an empty file"},
      {"removed", [](const std::string &p) { ASSERT_EQ(unlink(p.c_str()), 0); }, "no such file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.how);
    test_files::TempFolder tree;
    const std::string path = tree.Write("d.plist", "<plist><dict><key>NSMonthNameArray</key><array><string>" +
                                                       name + "</string></array></dict></plist>");
    const std::string errPath = tree.Path() + "/err";
    std::vector<std::string> args = {RBHOST_PROGRAM, "--defaults", path, "--defaults-only", "eval"};
    constexpr int kExpressions = 200;
    args.insert(args.end(), kExpressions, "LocaleInfo.MonthName(1)");
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    std::string text;
    auto readSome = [&] {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0) return false;  // a hang fails the test rather than holding it
      char chunk[65536];
      const ssize_t n = read(out[0], chunk, sizeof chunk);
      if (n <= 0) return false;
      text.append(chunk, static_cast<size_t>(n));
      return true;
    };
    while (text.find('\n') == std::string::npos && readSome()) {
    }
    c.spoil(path);
    while (readSome()) {
    }
    close(out[0]);
    int status = 0;
    if (text.size() < static_cast<size_t>(kExpressions) * (name.size() + 1)) kill(child, SIGKILL);
    waitpid(child, &status, 0);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines.size(), static_cast<size_t>(kExpressions));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), name), kExpressions)
        << "an answer changed with the file";
    EXPECT_EQ(ReadFile(errPath), "rbhost: defaults file " + path + " could not be read again (" + c.problem +
                                     "); the values read before stay\n");
  }
}

}  // namespace

namespace {

// A plug-in named without a folder is the file in the current folder: dlopen alone would look
// it up on LD_LIBRARY_PATH and map another file than the one checked (a cut copy there died
// of SIGBUS), and without the variable did not find it at all.
TEST(RbhostHostile, APluginNamedWithoutAFolderIsTheOneInTheCurrentFolder) {
  test_files::TempFolder tree;
  const std::string module = ReadFile(plugin_test::PluginPath());
  std::filesystem::create_directories(tree.Path() + "/here");
  std::filesystem::create_directories(tree.Path() + "/there");
  const struct {
    const char *what;
    std::string here, there;  // the module in the current folder and on LD_LIBRARY_PATH
    int status;
    const char *out, *err;  // err: how standard error starts
  } cases[] = {
      {"whole here, cut on the path", module, module.substr(0, 20000), 0, "134217984\n", ""},
      {"whole here, nothing on the path", module, "", 0, "134217984\n", ""},
      {"cut here, whole on the path", module.substr(0, 20000), module, 1, "",
       "rbhost: LocalePlugin.so: not a loadable module ("},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    tree.Write("here/LocalePlugin.so", c.here);
    std::filesystem::remove(tree.Path() + "/there/LocalePlugin.so");
    if (!c.there.empty()) tree.Write("there/LocalePlugin.so", c.there);
    const Outcome r =
        run_program::Run("env", {"-C", tree.Path() + "/here", "LD_LIBRARY_PATH=" + tree.Path() + "/there",
                                 RBHOST_PROGRAM, "--plugin", "LocalePlugin.so", "eval", "GetSystemEncoding"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.empty() ? std::string::npos : r.err.size() - 1) << r.err;
  }
}

}  // namespace

namespace {

// rbhost under a limit of its address space. A failed allocation once threw std::bad_alloc
// through expat's, libffi's and the plug-in's C frames and aborted; now each run ends well, or
// with one line and status 1, or (below what the libraries need) in the dynamic loader.
TEST(RbhostHostile, RunningOutOfMemoryIsOneLineAndStatusOne) {
  if (sanitizers::kOn) GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
  if (run_program::Run("prlimit", {"--version"}).status != 0) GTEST_SKIP() << "no prlimit";
  test_files::TempFolder tree;
  std::string many = "<plist><dict><key>NSMonthNameArray</key><array>";
  for (int i = 0; i < 2000000; ++i) many += "<string>abcdefg</string>";
  const std::string big = tree.Write("many.plist", many + "</array></dict></plist>");
  many = std::string();
  int ranOut = 0;
  auto check = [&](long limit, const std::vector<std::string> &args) {
    SCOPED_TRACE(limit);
    std::vector<std::string> all = {"--as=" + std::to_string(limit), RBHOST_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    const Outcome r = run_program::Run("prlimit", all);
    if (r.status == 127) return;  // the loader could not map a library
    // or the plug-in module itself: dlopen says so, and the limit that hits it moves with the
    // size of the binaries
    if (r.status == 1 && r.err.find("failed to map segment") != std::string::npos) return;
    // or the loader's thread-local storage, which it sets up before main without checking
    // the allocation: then even --version dies of the same signal under that limit
    if (r.status > 128 && r.err.empty() &&
        run_program::Run("prlimit", {"--as=" + std::to_string(limit), RBHOST_PROGRAM, "--version"}).status ==
            r.status)
      return;
    if (r.status == 0) {
      EXPECT_EQ(r.err, "");
      return;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("rbhost: ")) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    // the rest are the loader's, refusing to map the plug-in
    if (r.err == "rbhost: out of memory\n") ++ranOut;
  };
  check(200000000, {"--defaults", big, "eval", "LocaleInfo.DecimalPoint"});
  EXPECT_EQ(ranOut, 1) << "the defaults file fitted in the limit";
  for (long limit = 40000000; limit <= 56000000; limit += 100000) check(limit, {"report"});
  EXPECT_GT(ranOut, 1) << "no limit made the report run out";
}

}  // namespace

namespace {

// The defaults file rewritten in place (truncated, then written in two pieces) over and over
// while rbhost runs read it. The check and the platform once read it apart: a run could pass
// the check and then find it empty, and answer with nothing and no word, or with the values
// of versions the check never saw. Now the first expression answers from the version the check
// read whole, a later one from a version read whole after a change (the file is read once per
// change), or the run is refused with the reason, or says that a later read failed and keeps
// what it had.
TEST(RbhostHostile, ADefaultsFileRewrittenInPlaceIsReadWholeOrRefusedWithTheReason) {
  test_files::TempFolder tree;
  const std::string path = tree.Path() + "/d.plist";
  auto version = [](const char *symbol, const char *point) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>") +
           std::string(2000, ' ') + "<key>NSCurrencySymbol</key><string>" + symbol +
           "</string><key>NSDecimalSeparator</key><string>" + point + "</string></dict></plist>\n";
  };
  const std::string versions[] = {version("A", "a"), version("B", "b")};
  test_files::WriteFile(path, versions[0]);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (unsigned n = 0; !stop.load(); ++n) {
      const std::string &text = versions[n % 2];
      const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0) continue;
      const size_t half = text.size() / 2;
      (void)!write(fd, text.data(), half);
      (void)!write(fd, text.data() + half, text.size() - half);
      close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // whole for a while, as an editor leaves it
    }
  });
  int whole = 0, refused = 0, keptAfterAFailedRead = 0;
  for (int run = 0; run < 150; ++run) {
    const Outcome r = RunRbhost(tree, {"--defaults", path, "--defaults-only", "eval",
                                       "CurrencyFormatter.CurrencySymbol", "LocaleInfo.DecimalPoint"});
    SCOPED_TRACE(r.out + r.err);
    if (r.status == 2) {
      ++refused;
      EXPECT_TRUE(r.err.starts_with("rbhost: cannot use defaults file " + path + ": "));
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
      continue;
    }
    ASSERT_EQ(r.status, 0);
    if (r.err.empty()) {
      ++whole;
      EXPECT_TRUE(r.out == "A\na\n" || r.out == "B\nb\n" || r.out == "A\nb\n" || r.out == "B\na\n")
          << "a value lost and no word";
    } else {
      ++keptAfterAFailedRead;
      EXPECT_TRUE(r.err.starts_with("rbhost: defaults file " + path + " could not be read again ("));
      EXPECT_EQ(r.out.find("\n\n"), std::string::npos) << "a value lost";
    }
  }
  stop = true;
  writer.join();
  EXPECT_GT(whole, 0);
  RecordProperty("whole", whole);
  RecordProperty("refused", refused);
  RecordProperty("keptAfterAFailedRead", keptAfterAFailedRead);
}

}  // namespace

namespace {

// A value of the wrong kind is warned about and read as absent: the locale's value shows
// through, where it once blanked the setting (nil) or hid the locale's.
TEST(RbhostHostile, AValueOfTheWrongKindLetsTheLocalesShowThrough) {
  test_files::TempFolder tree;
  const std::string path =
      tree.Write("wk.plist",
                 "<plist><dict><key>NSDecimalSeparator</key><integer>5</integer>"
                 "<key>NSCurrencySymbol</key><true/>"
                 "<key>NSWeekDayNameArray</key><array><integer>1</integer><integer>2</integer></array>"
                 "<key>NSPositiveCurrencyFormatString</key><real>1.5</real></dict></plist>");
  const Outcome r = RunRbhost(tree, {"--locale", "en_US.UTF-8", "--defaults", path, "eval",
                                     "LocaleInfo.DecimalPoint", "LocaleInfo.DayName(2)",
                                     "CurrencyFormatter.CurrencySymbol", "CurrencyFormatter.Format(1234.5)"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ".\nMonday\n$\n$1,234.50\n");
  EXPECT_EQ(r.err,
            "rbhost: defaults file " + path + ": NSDecimalSeparator should be a string, not an integer\n" +
                "rbhost: defaults file " + path + ": NSCurrencySymbol should be a string, not a boolean\n" +
                "rbhost: defaults file " + path +
                ": NSWeekDayNameArray should be an array of strings, not an array holding an integer\n" +
                "rbhost: defaults file " + path +
                ": NSPositiveCurrencyFormatString should be a string, not a real\n");
}

}  // namespace

namespace {

// A string holding a line break or an escape sequence once broke eval's one line per
// expression and reached the terminal raw. Plain output now shows control characters as the
// report does; --raw gives the bytes as they are.
TEST(RbhostHostile, EvalShowsControlCharactersUnlessAskedForTheBytes) {
  test_files::TempFolder tree;
  const std::string defaults =
      tree.Write("nl.plist", "<plist><dict><key>NSCurrencySymbol</key><string>a\nb</string></dict></plist>");
  tree.Write("root/etc/machine-info", "PRETTY_HOSTNAME=\x1b[31mred\x1b[0m\x7f\n");
  const std::vector<std::string> ask = {"--defaults",
                                        defaults,
                                        "--system-root",
                                        tree.Path() + "/root",
                                        "eval",
                                        "CurrencyFormatter.CurrencySymbol",
                                        "LocaleInfo.ComputerName"};
  const struct {
    const char *option;
    const char *out;
  } cases[] = {
      {nullptr, "a\\x0Ab\n\\x1B[31mred\\x1B[0m\\x7F\n"},
      {"--raw", "a\nb\n\x1b[31mred\x1b[0m\x7f\n"},
      {"--json", "{\"call\":\"CurrencyFormatter.CurrencySymbol\",\"type\":\"String\",\"value\":\"a\\nb\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.option ? c.option : "plain");
    std::vector<std::string> args = ask;
    if (c.option) args.insert(args.begin(), c.option);
    const Outcome r = RunRbhost(tree, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
  }
}

}  // namespace
