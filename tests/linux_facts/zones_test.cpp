// The system zone's name, its offset now, and its coordinates from tzdata.
#include <gtest/gtest.h>
#include <unistd.h>

#include "env_guard.h"
#include "linux_facts/linux_facts.h"
#include "linux_facts/zone_tab.h"

namespace {

using linux_facts::SystemTimeZoneName;

TEST(SystemTimeZoneName, FromTz) {
  const std::pair<const char *, const char *> cases[] = {
      {"Asia/Tokyo", "Asia/Tokyo"},
      {":Europe/Berlin", "Europe/Berlin"},
      {"/usr/share/zoneinfo/America/New_York", "America/New_York"},
      {":/usr/share/zoneinfo/posix/Europe/Paris", "Europe/Paris"},
      {"", "UTC"},
      {":", "UTC"},
  };
  for (const auto &[tz, name] : cases) {
    EnvGuard env;
    EnvGuard::Set("TZ", tz);
    EXPECT_EQ(SystemTimeZoneName(), name) << tz;
  }
}

TEST(SystemTimeZoneName, FromLocaltimeLinkThenTimezoneFileThenUtc) {
  EnvGuard env;
  ScratchDir root;
  linux_facts::SetSystemRoot(root.path().string());
  EXPECT_EQ(SystemTimeZoneName(), "UTC");

  root.Write("etc/timezone", "  Europe/Oslo \nignored\n");
  EXPECT_EQ(SystemTimeZoneName(), "Europe/Oslo");

  ASSERT_EQ(symlink("../usr/share/zoneinfo/Australia/Sydney", (root.path() / "etc/localtime").c_str()), 0);
  EXPECT_EQ(SystemTimeZoneName(), "Australia/Sydney");

  EnvGuard::Set("TZ", "Asia/Tokyo");
  EXPECT_EQ(SystemTimeZoneName(), "Asia/Tokyo");
}

TEST(SystemTimeZoneName, TimezoneFileMayNotClimbOut) {
  EnvGuard env;
  ScratchDir root;
  linux_facts::SetSystemRoot(root.path().string());
  root.Write("etc/timezone", "../../etc/passwd\n");
  EXPECT_EQ(SystemTimeZoneName(), "UTC");
}

TEST(ZoneOffsetNow, OffsetAndDaylightSaving) {
  const linux_facts::ZoneNow tokyo = linux_facts::ZoneOffsetNow("Asia/Tokyo");
  EXPECT_EQ(tokyo.gmtOffsetSeconds, 9 * 3600);
  EXPECT_FALSE(tokyo.daylightSaving);
  const linux_facts::ZoneNow utc = linux_facts::ZoneOffsetNow("UTC");
  EXPECT_EQ(utc.gmtOffsetSeconds, 0);
  EXPECT_FALSE(utc.daylightSaving);
  const linux_facts::ZoneNow kolkata = linux_facts::ZoneOffsetNow("Asia/Kolkata");
  EXPECT_EQ(kolkata.gmtOffsetSeconds, 5 * 3600 + 1800);
  // Berlin is one hour ahead in winter and two in summer; the flag tells which.
  const linux_facts::ZoneNow berlin = linux_facts::ZoneOffsetNow("Europe/Berlin");
  EXPECT_EQ(berlin.gmtOffsetSeconds, berlin.daylightSaving ? 7200 : 3600);
  EXPECT_EQ(linux_facts::ZoneOffsetNow("No/Such_Zone").gmtOffsetSeconds, 0);
}

TEST(ParseIso6709, Table) {
  struct Case {
    const char *text;
    bool ok;
    double lat, lon;
  };
  const Case cases[] = {
      {"+3541+13945", true, 35 + 41 / 60.0, 139 + 45 / 60.0},
      {"-3352+15113", true, -(33 + 52 / 60.0), 151 + 13 / 60.0},
      {"+404251-0740023", true, 40 + 42 / 60.0 + 51 / 3600.0, -(74 + 0 / 60.0 + 23 / 3600.0)},
      {"+0000+00000", true, 0, 0},
      {"3541+13945", false, 0, 0},
      {"+3541", false, 0, 0},
      {"+354+13945", false, 0, 0},
      {"+3541+1394", false, 0, 0},
      {"+3561+13945", false, 0, 0},
      {"+9100+00000", false, 0, 0},
      {"+3541+1394x", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case &c : cases) {
    const std::optional<linux_facts::Coordinates> got = linux_facts::ParseIso6709(c.text);
    ASSERT_EQ(got.has_value(), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_NEAR(got->latitudeDegrees, c.lat, 1e-9) << c.text;
    EXPECT_NEAR(got->longitudeDegrees, c.lon, 1e-9) << c.text;
  }
}

TEST(ParseZoneTable, SkipsCommentsAndMalformedRows) {
  std::map<std::string, linux_facts::Coordinates> table;
  linux_facts::ParseZoneTable(
      "# comment\n"
      "JP\t+353916+1394441\tAsia/Tokyo\n"
      "AU\t-3352+15113\tAustralia/Sydney\tNew South Wales (most areas)\r\n"
      "XX\tgarbage\tBad/Coords\n"
      "YY\t+0000+00000\n"
      "\n"
      "JP\t+0000+00000\tAsia/Tokyo\n",
      table);
  ASSERT_EQ(table.count("Asia/Tokyo"), 1u);
  EXPECT_NEAR(table["Asia/Tokyo"].latitudeDegrees, 35 + 39 / 60.0 + 16 / 3600.0, 1e-9);
  EXPECT_EQ(table.count("Australia/Sydney"), 1u);
  EXPECT_EQ(table.count("Bad/Coords"), 0u);
  EXPECT_EQ(table.size(), 2u);
}

TEST(ZoneCoordinates, ListedLinkedAndUnlisted) {
  EnvGuard env;
  const auto tokyo = linux_facts::ZoneCoordinates("Asia/Tokyo");
  ASSERT_TRUE(tokyo.has_value());
  EXPECT_NEAR(tokyo->latitudeDegrees, 35.65, 0.1);
  EXPECT_NEAR(tokyo->longitudeDegrees, 139.74, 0.1);
  // Old names reach their zone through the canonical id.
  for (const char *alias : {"Asia/Calcutta", "US/Eastern", "Japan"}) {
    const auto c = linux_facts::ZoneCoordinates(alias);
    EXPECT_TRUE(c.has_value()) << alias;
  }
  const auto calcutta = linux_facts::ZoneCoordinates("Asia/Calcutta");
  const auto kolkata = linux_facts::ZoneCoordinates("Asia/Kolkata");
  ASSERT_TRUE(calcutta && kolkata);
  EXPECT_EQ(calcutta->latitudeDegrees, kolkata->latitudeDegrees);
  EXPECT_FALSE(linux_facts::ZoneCoordinates("UTC").has_value());
  EXPECT_FALSE(linux_facts::ZoneCoordinates("No/Such_Zone").has_value());
}

TEST(ZoneCoordinates, ReadFromTzdir) {
  EnvGuard env;
  ScratchDir dir;
  dir.Write("zone1970.tab", "ZZ\t+1000-02000\tTest/Place\n");
  EnvGuard::Set("TZDIR", dir.path().c_str());
  const auto c = linux_facts::ZoneCoordinates("Test/Place");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->latitudeDegrees, 10.0);
  EXPECT_EQ(c->longitudeDegrees, -20.0);
  EXPECT_FALSE(linux_facts::ZoneCoordinates("Asia/Tokyo").has_value());
  EnvGuard::Set("TZDIR", nullptr);
  EXPECT_TRUE(linux_facts::ZoneCoordinates("Asia/Tokyo").has_value());
}

}  // namespace
