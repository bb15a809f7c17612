// Zone rules against the C library's own answers: every zone the tables list (as named, and in
// the posix/ and right/ trees) and rule strings of every shape, at many moments; and zone
// files that must be refused.
#include "linux_facts/zone_rules.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <set>

#include "env_guard.h"
#include "linux_facts/zone_tab.h"
#include "test_files.h"
#include "tzif_builder.h"

namespace linux_facts {
// For the failure messages.
void PrintTo(const LocalOffset &o, std::ostream *os) {
  *os << o.utOffset << (o.isDst ? " dst" : " std");
}
std::ostream &operator<<(std::ostream &os, const LocalOffset &o) {
  PrintTo(o, &os);
  return os;
}
}  // namespace linux_facts

namespace {

using linux_facts::LocalOffset;

const char kZoneFolder[] = "/usr/share/zoneinfo";

// glibc's localtime_r for TZ at a moment.
LocalOffset Glibc(int64_t when) {
  const time_t t = static_cast<time_t>(when);
  struct tm tm = {};
  if (localtime_r(&t, &tm) == nullptr) return LocalOffset{-1, true};
  return LocalOffset{static_cast<int32_t>(tm.tm_gmtoff), tm.tm_isdst > 0};
}

void SetTz(const std::string &tz) {
  setenv("TZ", tz.c_str(), 1);
  tzset();
}

// Moments to compare at: every six hours from 2019 to 2031, and a few far ones.
std::vector<int64_t> Moments() {
  std::vector<int64_t> out;
  for (int64_t t = 1546300800; t < 1924992000; t += 6 * 3600) out.push_back(t);
  for (int64_t t : {int64_t{-2208988800}, int64_t{0}, int64_t{4102444800}, int64_t{7258118400},
                    static_cast<int64_t>(std::time(nullptr))})
    out.push_back(t);
  return out;
}

// glibc is pointed at an empty zone folder, so it reads each as a rule, and a string with
// daylight saving but no dates takes its built-in dates (a posixrules file there would move the
// changes by the difference of the offsets, which only a bug in it explains).
TEST(PosixTz, AnswersAsGlibcForEveryShape) {
  EnvGuard env;
  test_files::TempFolder emptyFolder;
  EnvGuard::Set("TZDIR", emptyFolder.Path().c_str());
  const char *const shapes[] = {
      "EST5",
      "JST-9",
      "<+0330>-3:30",
      "<+0530>-5:30",
      "UTC+3",
      "abc-2",
      "<-03>3",
      "CET-1CEST,M3.5.0,M10.5.0/3",
      "EST5EDT,M3.2.0,M11.1.0",
      "NZST-12NZDT,M9.5.0,M4.1.0/3",
      "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1",
      "IST-2IDT,M3.4.4/26,M10.5.0",
      "<+13>-13<+14>,M11.1.0,M1.2.2/123",
      "AAA-10BBB,J60,J300",
      "AAA-10BBB,59,300/0",
      "AAA5BBB4:30,M4.1.0/1:30:15,M10.5.0",
      "EST+5EDT+4,M3.2.0/2,M11.1.0/2",
      "XXX-5YYY,M3.5.0/-167,M10.5.0/167",
      "WART4WARST,J1/0,J365/25",
      "GMT0BST,M3.5.0/1,M10.5.0",
      "AAA3BBB,M2.5.6,M12.5.6",
      "AAA-3BBB-5,0/0,365/24",
      // Half-valid and hostile: glibc keeps what it read.
      "AAA3BBB",
      "AAA3BBB,",
      "EST5EDT4,garbage",
      "EST5 junk",
      "EST5EDT,M3.2.0",
      "EST5EDT,M3.2",
      "EST5EDT,J0",
      "EST5EDT,366",
      "AB5",
      "<AB>5",
      "<A+B5>-5",
      "EST99",
      "EST5:99:99",
      "EST+-5",
      "EST 5",
      "EST",
      "EST5EDT,M3.6.0,M11.1.0",
      "EST5EDT,M3.2.7,M11.1.0",
      "EST5EDT,M3.2.0/,M11.1.0",
      "EST99999999999999999999",
      "EST5EDT,M3.2.0/99999999999999999999,M11.1.0",
      "Nowhere/Land",
      "",
  };
  const std::vector<int64_t> moments = Moments();
  for (const char *shape : shapes) {
    SCOPED_TRACE(shape);
    SetTz(shape);
    const linux_facts::PosixTz tz = linux_facts::ParsePosixTz(shape);
    int wrong = 0;
    for (int64_t t : moments) {
      const LocalOffset ours = linux_facts::PosixTzAt(tz, t).value_or(LocalOffset{-1, true});
      const LocalOffset theirs = Glibc(t);
      if (ours != theirs && ++wrong <= 3) ADD_FAILURE() << "at " << t << ": " << ours << ", glibc " << theirs;
    }
  }
}

// A month outside 1 to 12 is left by a date that failed to parse; glibc then reads outside its
// month table. Here such a date is the start of the year, and the answer one of the two times.
TEST(PosixTz, AMonthOutOfRangeGivesOneOfItsOffsets) {
  for (const char *shape :
       {"EST5EDT,M13.1.0,M11.1.0", "EST5EDT,M0.1.0,M11.1.0", "EST5EDT,M3.2.0,M65535.1.0"}) {
    const linux_facts::PosixTz tz = linux_facts::ParsePosixTz(shape);
    for (int64_t t : Moments()) {
      const std::optional<LocalOffset> o = linux_facts::PosixTzAt(tz, t);
      ASSERT_TRUE(o.has_value()) << shape;
      EXPECT_EQ(o->utOffset, o->isDst ? -14400 : -18000) << shape << " at " << t;
    }
  }
}

// A date that failed to parse keeps the month it read, and glibc indexes its table of month
// starts (two rows of 13, leap years second) with it all the same. Wherever that index stays
// inside the table, glibc's answer is defined and ours must be it.
TEST(PosixTz, AMonthOutOfRangeAnswersAsGlibcWhereGlibcIsDefined) {
  EnvGuard env;
  test_files::TempFolder emptyFolder;
  EnvGuard::Set("TZDIR", emptyFolder.Path().c_str());
  const struct {
    const char *shape;
    int month;  // the month outside 1 to 12 that the string leaves
  } cases[] = {
      {"EST5EDT,M13.1.0,M11.1.0", 13},
      {"EST5EDT,M13.5.6/3,M11.1.0", 13},
      {"EST5EDT,M0.1.0,M11.1.0", 0},
      {"EST5EDT,M3.2.0,M14.1.0", 14},
      {"EST5EDT,M3.2.0,M25.2.3", 25},
      {"CET-1CEST,M20.3.0,M10.5.0/3", 20},
      {"<+13>-13<+14>,M11.1.0,M13.2.2/123", 13},
  };
  int compared = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.shape);
    SetTz(c.shape);
    const linux_facts::PosixTz tz = linux_facts::ParsePosixTz(c.shape);
    int wrong = 0;
    for (int64_t t : Moments()) {
      const time_t at = static_cast<time_t>(t);
      struct tm utc = {};
      ASSERT_NE(gmtime_r(&at, &utc), nullptr);
      const int year = 1900 + utc.tm_year;
      const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
      const int index = (leap ? 13 : 0) + c.month;  // glibc reads the entries before and at it
      if (index < 1 || index > 25) continue;
      ++compared;
      const LocalOffset ours = linux_facts::PosixTzAt(tz, t).value_or(LocalOffset{-1, true});
      const LocalOffset theirs = Glibc(t);
      if (ours != theirs && ++wrong <= 3) ADD_FAILURE() << "at " << t << ": " << ours << ", glibc " << theirs;
    }
  }
  EXPECT_GT(compared, 10000);
}

// The zones of both tables, read from the real zone folder.
std::vector<std::string> ListedZones() {
  std::map<std::string, linux_facts::Coordinates> rows;
  for (const char *table : {"zone1970.tab", "zone.tab"})
    linux_facts::ParseZoneTable(test_files::ReadFile(std::string(kZoneFolder) + "/" + table), rows);
  std::vector<std::string> names;
  names.reserve(rows.size());
  for (const auto &row : rows) names.push_back(row.first);
  return names;
}

TEST(ZoneFile, EveryListedZoneAnswersAsGlibc) {
  EnvGuard env;
  const std::vector<std::string> zones = ListedZones();
  ASSERT_GT(zones.size(), 300u) << "tzdata's tables are missing";
  const std::vector<int64_t> moments = {
      -4000000000, -2208988800, 0,          946684800, 1700000000, static_cast<int64_t>(std::time(nullptr)),
      2147483647,  2500000000,  4102444800, 7258118400};
  size_t checked = 0;
  for (const std::string &zone : zones) {
    for (const char *tree : {"", "posix/", "right/"}) {
      const std::string name = tree + zone;
      SCOPED_TRACE(name);
      const std::optional<linux_facts::ZoneFile> file =
          linux_facts::ParseZoneFile(test_files::ReadFile(std::string(kZoneFolder) + "/" + name));
      ASSERT_TRUE(file.has_value());
      SetTz(name);
      // Either side of every change, and moments before, between and after them.
      std::vector<int64_t> at = moments;
      for (int64_t t : file->transitions)
        for (int64_t d : {-1, 0, 1}) at.push_back(t + d);
      int wrong = 0;
      for (int64_t t : at) {
        const LocalOffset ours = linux_facts::ZoneFileAt(*file, t);
        const LocalOffset theirs = Glibc(t);
        if (ours != theirs && ++wrong <= 3)
          ADD_FAILURE() << "at " << t << ": " << ours << ", glibc " << theirs;
        ++checked;
      }
    }
  }
  std::cout << "compared " << checked << " moments of " << zones.size() << " zones in three trees\n";
}

// A valid file of each version, and the ways a file can lie about itself.
TEST(ZoneFile, RefusesWhatIsNoZoneFile) {
  TzifSpec paris;
  paris.times = {-100, 1000, 2000};
  paris.typeOfTime = {1, 0, 1};
  paris.types = {{7200, 1, 0}, {3600, 0, 5}};
  paris.abbreviations = std::string("CEST\0CET\0", 9);
  paris.footer = "CET-1CEST,M3.5.0,M10.5.0/3";

  const std::string good = Tzif(paris);
  ASSERT_TRUE(linux_facts::ParseZoneFile(good).has_value());
  TzifSpec v1 = paris;
  v1.version = '\0';
  ASSERT_TRUE(linux_facts::ParseZoneFile(Tzif(v1)).has_value());
  const size_t second = TzifSecondHeader(paris);

  struct Case {
    const char *what;
    std::string bytes;
  };
  auto withCount = [&](size_t header, TzifCount which, uint32_t n) {
    std::string b = good;
    TzifSet32(b, header + which, n);
    return b;
  };
  auto changed = [&](auto edit) {
    TzifSpec z = paris;
    edit(z);
    return Tzif(z);
  };
  const Case cases[] = {
      {"empty", ""},
      {"text", "Europe/Paris\n"},
      {"a header alone", good.substr(0, 44)},
      {"cut in the first block", good.substr(0, 60)},
      {"cut in the second block", good.substr(0, second + 60)},
      {"no footer newlines", good.substr(0, good.size() - paris.footer.size() - 2)},
      {"second magic wrong",
       [&] {
         std::string b = good;
         b[second] = 'X';
         return b;
       }()},
      {"4 billion transitions", withCount(second, kTimeCount, 0xFFFFFFFF)},
      {"first header's count too large", withCount(0, kTimeCount, 0x7FFFFFFF)},
      {"more leap records than bytes", withCount(second, kLeapCount, 1000)},
      {"no types", changed([](TzifSpec &z) {
         z.times.clear();
         z.typeOfTime.clear();
         z.types.clear();
       })},
      {"more flags than types", withCount(second, kIsStdCount, 3)},
      {"a transition to a type that is not there", changed([](TzifSpec &z) { z.typeOfTime[1] = 2; })},
      {"a daylight flag of 2", changed([](TzifSpec &z) { z.types[0].isDst = 2; })},
      {"an abbreviation past the end", changed([](TzifSpec &z) { z.types[1].abbreviation = 9; })},
      {"transitions out of order", changed([](TzifSpec &z) {
         z.times = {1000, -100, 2000};
       })},
      {"the same moment twice", changed([](TzifSpec &z) {
         z.times = {-100, 1000, 1000};
       })},
  };
  for (const Case &c : cases) EXPECT_FALSE(linux_facts::ParseZoneFile(c.bytes).has_value()) << c.what;
}

// What a file says before its first change, between changes, and after the last, with and
// without a rule for later times.
TEST(ZoneFile, LooksUpAsGlibc) {
  TzifSpec z;
  z.times = {1000, 2000};
  z.typeOfTime = {2, 1};
  z.types = {{7200, 1, 0}, {3600, 0, 5}, {-1800, 1, 0}};
  z.abbreviations = std::string("AAAA\0BBB\0", 9);
  z.footer = "<+05>-5";
  const std::optional<linux_facts::ZoneFile> f = linux_facts::ParseZoneFile(Tzif(z));
  ASSERT_TRUE(f.has_value());
  const std::pair<int64_t, LocalOffset> cases[] = {
      {999, {3600, false}},  // before the first change: the first standard type, not type 0
      {1000, {-1800, true}}, {1999, {-1800, true}}, {2000, {18000, false}}, {5000000000, {18000, false}},
  };
  EnvGuard env;
  test_files::TempFolder dir;
  dir.Write("with_rule", Tzif(z));
  SetTz(":" + (std::filesystem::path(dir.Path()) / "with_rule").string());
  for (const auto &[t, expected] : cases) {
    EXPECT_EQ(linux_facts::ZoneFileAt(*f, t), expected) << t;
    EXPECT_EQ(Glibc(t), expected) << t << " (glibc)";
  }
  z.footer.clear();
  dir.Write("without_rule", Tzif(z));
  SetTz(":" + (std::filesystem::path(dir.Path()) / "without_rule").string());
  const std::optional<linux_facts::ZoneFile> noRule = linux_facts::ParseZoneFile(Tzif(z));
  ASSERT_TRUE(noRule.has_value());
  EXPECT_EQ(linux_facts::ZoneFileAt(*noRule, 5000000000), (LocalOffset{3600, false}))
      << "the last type holds";
  EXPECT_EQ(Glibc(5000000000), (LocalOffset{3600, false}));
}

}  // namespace
