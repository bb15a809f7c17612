// rbhost's time zone as a user meets it: hostile zone files in a system root, a root whose zone
// is not the machine's, and a zone name the zone database does not have.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "plugin_test_support.h"
#include "run_program.h"
#include "sanitizers.h"
#include "test_files.h"

namespace {

using run_program::Outcome;

// rbhost with TZ unset or set, under a ten-second limit.
Outcome Rbhost(const char *tz, const std::vector<std::string> &args) {
  std::vector<std::string> all =
      tz ? std::vector<std::string>{"TZ=" + std::string(tz)} : std::vector<std::string>{"-u", "TZ"};
  all.push_back(RBHOST_PROGRAM);
  all.insert(all.end(), args.begin(), args.end());
  return run_program::Run("env", all, 10);
}

// A huge, a blocking and a linked etc/timezone or etc/localtime: a bounded read, no hang,
// nothing read outside the root.
TEST(RbhostZone, HostileZoneFiles) {
  struct Case {
    const char *what;
    void (*make)(const std::string &path);
    const char *timezoneWarning;  // for etc/timezone; a link leads to no file inside the root
  };
  const Case cases[] = {
      {"1 GiB",
       [](const std::string &p) {
         ASSERT_TRUE(test_files::WriteFile(p, "Asia/Tokyo\n"));
         ASSERT_EQ(truncate(p.c_str(), int64_t{1} << 30), 0);
       },
       "rbhost: /etc/timezone is larger than 8192 bytes; it is ignored\n"},
      {"a FIFO", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "rbhost: /etc/timezone is not a regular file; it is ignored\n"},
      {"a link to the real /etc/passwd",
       [](const std::string &p) { std::filesystem::create_symlink("/etc/passwd", p); }, ""},
      {"a link climbing out",
       [](const std::string &p) { std::filesystem::create_symlink("../../../../../../../../etc/passwd", p); },
       ""},
  };
  for (const char *file : {"etc/timezone", "etc/localtime"}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(file) + ": " + c.what);
      test_files::TempFolder r;
      std::filesystem::create_directories(r.Path() + "/etc");
      c.make(r.Path() + "/" + file);
      const Outcome o = Rbhost(nullptr, {"--system-root", r.Path(), "eval", "LocaleInfo.TimeZoneName",
                                         "LocaleInfo.LocationGMTDelta"});
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(o.out, "UTC\n0\n");
      EXPECT_EQ(o.err, std::string(file) == "etc/localtime"
                           ? "rbhost: /etc/localtime is not a zone file; it is ignored\n"
                           : c.timezoneWarning);
    }
  }
}

// The root's zone, not the machine's: a copied etc/localtime named by the root's own zone
// folder, and the root's file for a zone TZ names (a Paris five hours east).
TEST(RbhostZone, TheRootsZoneNotTheMachines) {
  test_files::TempFolder r;
  std::string fiveEast = test_files::ReadFile("/usr/share/zoneinfo/Etc/GMT-5");
  ASSERT_FALSE(fiveEast.empty()) << "tzdata is missing";
  r.Write("usr/share/zoneinfo/Asia/Karachi", fiveEast);
  r.Write("usr/share/zoneinfo/Europe/Paris", fiveEast);
  r.Write("usr/share/zoneinfo/zone1970.tab", "PK\t+2452+06703\tAsia/Karachi\n");
  r.Write("etc/localtime", fiveEast);
  const std::vector<std::string> ask = {"--system-root",
                                        r.Path(),
                                        "eval",
                                        "LocaleInfo.TimeZoneName",
                                        "LocaleInfo.LocationGMTDelta",
                                        "LocaleInfo.LocationDlsFlag"};
  Outcome o = Rbhost(nullptr, ask);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "Asia/Karachi\n18000\nFalse\n");
  o = Rbhost("Europe/Paris", ask);
  EXPECT_EQ(o.out, "Europe/Paris\n18000\nFalse\n");
  o = Rbhost("Asia/Tokyo", ask);
  EXPECT_EQ(o.out, "Asia/Tokyo\n0\nFalse\n") << "the root has no Asia/Tokyo";
}

// A name the zone database does not have: UTC, the name as given, one warning however often
// the zone is asked for, and the exit status of a good run.
TEST(RbhostZone, UnknownZoneWarnsOnce) {
  const Outcome o = Rbhost("Nowhere/Land", {"eval", "LocaleInfo.TimeZoneName", "LocaleInfo.LocationGMTDelta",
                                            "LocaleInfo.LocationDlsFlag", "LocaleInfo.LocationLatitude",
                                            "LocaleInfo.TimeZoneName"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "Nowhere/Land\n0\nFalse\n0\nNowhere/Land\n");
  EXPECT_EQ(o.err, "rbhost: time zone \"Nowhere/Land\" is not in the zone database; UTC is used\n");
}

// The report says where the zone came from, and marks one it could not find.
TEST(RbhostZone, ReportShowsWhereTheZoneCameFrom) {
  test_files::TempFolder r;
  r.Write("usr/share/zoneinfo/Asia/Tokyo", test_files::ReadFile("/usr/share/zoneinfo/Asia/Tokyo"));
  std::filesystem::create_directories(r.Path() + "/etc");
  std::filesystem::create_symlink("/usr/share/zoneinfo/Asia/Tokyo", r.Path() + "/etc/localtime");
  // A root with no zone database at all: the zone is not missing, the folder is.
  test_files::TempFolder bare;
  bare.Write("etc/hostname", "bare\n");
  struct Case {
    const char *tz;
    std::string root;
    std::string shown;
  };
  const Case cases[] = {
      {"Asia/Tokyo", "", "Asia/Tokyo (from TZ)"},
      {nullptr, r.Path(), "Asia/Tokyo (from /etc/localtime)"},
      {"Nowhere/Land", "", "Nowhere/Land (from TZ; no such zone: UTC used)"},
      {"Nowhere/Land", r.Path(), "Nowhere/Land (from TZ; no such zone: UTC used)"},
      {"Asia/Tokyo", bare.Path(),
       "Asia/Tokyo (from TZ; no zone folder /usr/share/zoneinfo in the system root: UTC used)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shown);
    std::vector<std::string> args;
    if (!c.root.empty()) args = {"--system-root", c.root};
    args.push_back("report");
    const Outcome o = Rbhost(c.tz, args);
    EXPECT_EQ(o.status, 0) << o.err;
    const size_t at = o.out.find("Time zone");
    ASSERT_NE(at, std::string::npos) << o.out;
    // The row with its wrapped lines joined again.
    std::string line = o.out.substr(at, o.out.find('\n', at) - at);
    for (size_t next = o.out.find('\n', at);
         next != std::string::npos && o.out.compare(next + 1, 10, std::string(10, ' ')) == 0;
         next = o.out.find('\n', next + 1)) {
      const size_t text = o.out.find_first_not_of(' ', next + 1);
      line += " " + o.out.substr(text, o.out.find('\n', text) - text);
    }
    EXPECT_NE(line.find(c.shown), std::string::npos) << line;
  }
}

}  // namespace

namespace {

// A TZ naming a FIFO, which nothing writes: glibc's tzset would block opening it, and ICU
// reaches tzset when it looks for the host's zone, as did the year of a rule string through
// gmtime_r. With --tz that zone is used; without, TZ's file is refused as no zone.
TEST(RbhostZone, ATzNamingAFifoHangsNothing) {
  test_files::TempFolder r;
  const std::string fifo = r.Path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::vector<std::string> args;
    const char *out;  // a part of standard output
  } cases[] = {
      {{"--tz", "Europe/Paris", "report"}, "Europe/Paris"},
      {{"--tz", "Europe/Paris", "eval", "LocaleInfo.DateSeparator", "LocaleInfo.TimeZoneName"},
       "\nEurope/Paris\n"},
      {{"--tz", "EST5EDT,M3.2.0,M11.1.0", "eval", "LocaleInfo.LocationGMTDelta"}, "\n"},
      {{"eval", "LocaleInfo.MonthName(1)", "LocaleInfo.LocationGMTDelta"}, "\n0\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.back());
    const Outcome o = Rbhost(fifo.c_str(), c.args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find(c.out), std::string::npos) << o.out;
  }
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// A root laid out by steps: files copied from the machine's zone folder, files written, links.
struct Layout {
  std::vector<std::pair<std::string, std::string>> copies;  // from the zone folder, to the root
  std::vector<std::pair<std::string, std::string>> files;   // path, bytes
  std::vector<std::pair<std::string, std::string>> links;   // path, target
};

void Lay(const std::string &root, const Layout &l) {
  const fs::path top(root);
  fs::create_directories(top / "etc");
  for (const auto &[zone, to] : l.copies) {
    fs::create_directories((top / to).parent_path());
    fs::copy_file(fs::path("/usr/share/zoneinfo") / zone, top / to);
  }
  for (const auto &[path, bytes] : l.files) {
    fs::create_directories((top / path).parent_path());
    test_files::WriteFile((top / path).string(), bytes);
  }
  for (const auto &[path, target] : l.links) {
    fs::create_directories((top / path).parent_path());
    fs::create_symlink(target, top / path);
  }
}

const char kZones[] = "usr/share/zoneinfo/";
const char kParisRow[] = "FR\t+4852+00220\tEurope/Paris\n";

// The zone a root's etc/localtime and etc/timezone give, where the links, the files and the
// failures are of every shape: the name follows the file actually read, through every link,
// and a zone that cannot be had says why.
TEST(RbhostZone, TheNameFollowsTheFileReadAndEachFailureIsNamed) {
  const std::string paris = std::string(kZones) + "Europe/Paris";
  const std::string table = std::string(kZones) + "zone1970.tab";
  struct Case {
    const char *what;
    Layout layout;
    std::vector<std::string> args;  // before eval
    const char *out;                // name, latitude, offset in January
    std::string err;
  };
  const std::string bom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"a copy, the reference",
       {{{"Europe/Paris", paris}, {"Europe/Paris", "etc/localtime"}}, {{table, kParisRow}}, {}},
       {},
       "Europe/Paris\n48.86666664853692\n",
       ""},
      {"two links",
       {{{"Europe/Paris", paris}},
        {{table, kParisRow}},
        {{"etc/localtime", "/etc/static/localtime"}, {"etc/static/localtime", "/" + paris}}},
       {},
       "Europe/Paris\n48.86666664853692\n",
       ""},
      {"three links, relative",
       {{{"Europe/Paris", paris}},
        {{table, kParisRow}},
        {{"etc/localtime", "static/a"}, {"etc/static/a", "b"}, {"etc/static/b", "../../" + paris}}},
       {},
       "Europe/Paris\n48.86666664853692\n",
       ""},
      // Lnk/.. is the folder above where Lnk leads, not the zone folder the text suggests
      {"a linked folder, then ..",
       {{{"Europe/Paris", paris}, {"Asia/Tokyo", std::string(kZones) + "Other/Europe/Paris"}},
        {{table, kParisRow}, {std::string(kZones) + "Other/Dir/.keep", ""}},
        {{std::string(kZones) + "Lnk", "/" + std::string(kZones) + "Other/Dir"},
         {"etc/localtime", "/" + std::string(kZones) + "Lnk/../Europe/Paris"}}},
       {},
       "Other/Europe/Paris\n0\n",
       ""},
      {"no zone folder, a zone asked for",
       {},
       {"--tz", "Europe/Paris"},
       "Europe/Paris\n0\n",
       "rbhost: time zone \"Europe/Paris\": the system root has no zone database (/usr/share/zoneinfo); UTC "
       "is used\n"},
      {"no zone folder, a link to a zone",
       {{}, {}, {{"etc/localtime", "/" + paris}}},
       {},
       "Europe/Paris\n0\n",
       "rbhost: time zone \"Europe/Paris\": the system root has no zone database (/usr/share/zoneinfo); UTC "
       "is used\n"},
      {"etc/timezone with a byte-order mark",
       {{{"Europe/Paris", paris}}, {{"etc/timezone", bom + "Europe/Paris\n"}}, {}},
       {},
       "Europe/Paris\n0\n",
       "rbhost: /etc/timezone begins with a byte-order mark; it is passed over\n"},
      {"etc/timezone with blanks and a carriage return",
       {{{"Europe/Paris", paris}}, {{"etc/timezone", "\tEurope/Paris \r\n"}}, {}},
       {},
       "Europe/Paris\n0\n",
       "rbhost: /etc/timezone has blanks around the name; they are passed over\n"},
      {"etc/timezone with a NUL",
       {{{"Europe/Paris", paris}}, {{"etc/timezone", std::string("Europe/Paris\0x\n", 15)}}, {}},
       {},
       "UTC\n0\n",
       "rbhost: /etc/timezone holds a NUL byte; it is ignored\n"},
      {"etc/timezone climbing",
       {{{"Europe/Paris", paris}}, {{"etc/timezone", "../zoneinfo/Europe/Paris\n"}}, {}},
       {},
       "UTC\n0\n",
       "rbhost: /etc/timezone names a path out of the zone folder (\"../zoneinfo/Europe/Paris\"); it is "
       "ignored\n"},
      {"etc/timezone a path",
       {{{"Europe/Paris", paris}}, {{"etc/timezone", "/usr/share/zoneinfo/Europe/Paris\n"}}, {}},
       {},
       "UTC\n0\n",
       "rbhost: /etc/timezone names a path, not a zone (\"/usr/share/zoneinfo/Europe/Paris\"); it is "
       "ignored\n"},
      {"etc/timezone empty",
       {{{"Europe/Paris", paris}}, {{"etc/timezone", "\n"}}, {}},
       {},
       "UTC\n0\n",
       "rbhost: /etc/timezone names no zone (its first line is empty); it is ignored\n"},
      {"etc/timezone of odd characters",
       {{{"Europe/Paris", paris}}, {{"etc/timezone", "Europe/Par is\n"}}, {}},
       {},
       "UTC\n0\n",
       "rbhost: /etc/timezone names no zone (\"Europe/Par is\" holds characters no zone name has); it is "
       "ignored\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    test_files::TempFolder r;
    Lay(r.Path(), c.layout);
    std::vector<std::string> args = {"--system-root", r.Path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    for (const char *e : {"eval", "LocaleInfo.TimeZoneName", "LocaleInfo.LocationLatitude"})
      args.push_back(e);
    const Outcome o = Rbhost(nullptr, args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
  }
}

// A zone that is there but cannot be read is named with the reason, not "not in the zone
// database": too many open files, and a file its reader may not open.
TEST(RbhostZone, AZoneThatCannotBeReadSaysWhy) {
  if (run_program::Run("prlimit", {"--version"}).status != 0) GTEST_SKIP() << "no prlimit";
  if (sanitizers::kOn) GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
  test_files::TempFolder r;
  const std::string tokyo = std::string(kZones) + "Asia/Tokyo";
  Lay(r.Path(), {{{"Asia/Tokyo", tokyo}}, {}, {{"etc/localtime", "/" + tokyo}}});
  // One descriptor free for rbhost beside those it inherits (the standard three, and whatever
  // runs this test passes on): the plug-in loads, a file under the root does not (the root is
  // open meanwhile). The limit is the number above the lowest free descriptor.
  std::set<int> taken = {0, 1, 2};
  for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
    const int fd = static_cast<int>(std::strtol(entry.path().filename().c_str(), nullptr, 10));
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) taken.insert(fd);
  }
  int lowestFree = 0;
  while (taken.count(lowestFree) != 0) ++lowestFree;
  const std::string nofile = "--nofile=" + std::to_string(lowestFree + 1);
  Outcome o = run_program::Run("prlimit", {nofile, "env", "-u", "TZ", RBHOST_PROGRAM, "--system-root",
                                           r.Path(), "eval", "LocaleInfo.TimeZoneName"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("cannot be read (Too many open files)"), std::string::npos) << o.err;
  o = run_program::Run("prlimit", {nofile, "env", "-u", "TZ", RBHOST_PROGRAM, "--system-root", r.Path(),
                                   "--tz", "Asia/Tokyo", "eval", "LocaleInfo.TimeZoneName"});
  EXPECT_EQ(o.err, "rbhost: time zone \"Asia/Tokyo\" cannot be read (Too many open files); UTC is used\n");
  if (geteuid() == 0) GTEST_SKIP() << "permissions mean nothing to the superuser";
  ASSERT_EQ(chmod((r.Path() + "/" + tokyo).c_str(), 0), 0);
  o = Rbhost(nullptr, {"--system-root", r.Path(), "eval", "LocaleInfo.TimeZoneName"});
  EXPECT_EQ(o.out, "Asia/Tokyo\n");
  EXPECT_EQ(o.err, "rbhost: time zone \"Asia/Tokyo\" cannot be read (Permission denied); UTC is used\n");
}

// A copied etc/localtime of 1 MiB, and zone tables of 1 MiB listing thousands of hard links to
// one file of that size that differs in its last byte: each file is read once, not once per
// name (which read about 90 GB from the page cache and took seconds).
TEST(RbhostZone, TheSearchForACopysNameIsBounded) {
  test_files::TempFolder r;
  std::string zone = test_files::ReadFile("/usr/share/zoneinfo/Europe/Paris");
  ASSERT_FALSE(zone.empty());
  zone.resize(size_t{1} << 20, '\n');
  std::string other = zone;
  other.back() = ' ';
  r.Write("etc/localtime", zone);
  const std::string base = r.Write(std::string(kZones) + "Z/base", other);
  std::string rows;
  for (int i = 0; i < 20000; ++i) {
    const std::string name = "Z/N" + std::to_string(i);
    ASSERT_EQ(link(base.c_str(), (r.Path() + "/" + kZones + name).c_str()), 0);
    rows += "FR\t+4852+00220\t" + name + "\n";
  }
  r.Write(std::string(kZones) + "zone1970.tab", rows);
  r.Write(std::string(kZones) + "zone.tab", rows);
  const auto start = std::chrono::steady_clock::now();
  const Outcome o = Rbhost(nullptr, {"--system-root", r.Path(), "eval", "LocaleInfo.TimeZoneName"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5) * sanitizers::kTimeScale);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "localtime\n");
}

}  // namespace
