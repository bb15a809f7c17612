// rbhost's time zone as a user meets it: hostile zone files in a system root, a root whose zone
// is not the machine's, and a zone name the zone database does not have.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plugin_test_support.h"
#include "run_program.h"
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
  };
  const Case cases[] = {
      {"1 GiB",
       [](const std::string &p) {
         ASSERT_TRUE(test_files::WriteFile(p, "Asia/Tokyo\n"));
         ASSERT_EQ(truncate(p.c_str(), int64_t{1} << 30), 0);
       }},
      {"a FIFO", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"a link to the real /etc/passwd",
       [](const std::string &p) { std::filesystem::create_symlink("/etc/passwd", p); }},
      {"a link climbing out",
       [](const std::string &p) {
         std::filesystem::create_symlink("../../../../../../../../etc/passwd", p);
       }},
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
                           : "");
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
  struct Case {
    const char *tz;
    std::string root;
    const char *shown;
  };
  const Case cases[] = {
      {"Asia/Tokyo", "", "Asia/Tokyo (from TZ)"},
      {nullptr, r.Path(), "Asia/Tokyo (from /etc/localtime)"},
      {"Nowhere/Land", "", "Nowhere/Land (from TZ; no such zone: UTC used)"},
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
         next != std::string::npos && o.out.compare(next + 1, 38, std::string(38, ' ')) == 0;
         next = o.out.find('\n', next + 1))
      line += " " + o.out.substr(next + 39, o.out.find('\n', next + 1) - next - 39);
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
