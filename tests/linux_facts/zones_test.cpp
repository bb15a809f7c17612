// Which zone the system is in, by TZ in each form the C library takes or by the system's files
// under a system root, and where the zone lies on the map.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <vector>

#include "env_guard.h"
#include "linux_facts/linux_facts.h"
#include "linux_facts/zone_tab.h"
#include "test_files.h"
#include "tzif_builder.h"

namespace {

// glibc's offset and daylight flag now for a TZ value of the real system.
linux_facts::ZoneNow GlibcNow(const std::string &tz, int64_t now) {
  // The C library looks up TZ in the real system, whatever system root the code under test was
  // given, so its answer serves as the yardstick. The tzset is there because localtime_r need not
  // read a changed TZ by itself.
  setenv("TZ", tz.c_str(), 1);
  tzset();
  const time_t t = static_cast<time_t>(now);
  struct tm tm = {};
  localtime_r(&t, &tm);
  // Leaves TZ unset rather than as it was. A caller that needs TZ must set it after this call, and
  // one that tests the system's own files can call this midway without TZ getting into the later
  // answers.
  unsetenv("TZ");
  tzset();
  return {static_cast<int32_t>(tm.tm_gmtoff), tm.tm_isdst > 0};
}

// A zone of a fixed five hours east that no real system has, to show whose files were read.
std::string FiveEast() {
  // No transitions and a single type, so the offset is 5 * 3600 = 18000 at every moment, whether
  // taken from the type or from the footer. The footer says -5 because POSIX rules count hours
  // west of Greenwich as positive.
  TzifSpec z;
  z.types = {{18000, 0, 0}};
  // The length is given so that the string holds the closing NUL, which the plain constructor
  // would stop at.
  z.abbreviations = std::string("+05\0", 4);
  z.footer = "<+05>-5";
  return Tzif(z);
}

// Each TZ value is asked for in three ways, ChooseTimeZone, SystemZoneAt and NamedZoneAt, which
// must agree with each other and with glibc.
TEST(TimeZone, EveryTzForm) {
  EnvGuard env;
  // One moment serves every comparison, so a daylight saving change during the run can't make two
  // right answers differ.
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  struct Case {
    const char *tz;
    const char *name;
    // A rule string is known without being a file: EST5 has known true and zoneFile false. A name
    // found nowhere has both false and is answered as UTC.
    bool known, zoneFile;
    const char *sameAs;  // the TZ whose glibc answer it must give; nullptr: the tz itself
    // Given where the offset is the same all year, as -(3 * 3600) = -10800 for UTC+3. A zone with
    // daylight saving leaves it out, since its offset depends on the day the test runs.
    std::optional<int32_t> delta = std::nullopt;  // known by heart, besides glibc's answer
  };
  // The expected names show what is taken off: a leading colon, the zone folder's path, and the
  // posix/ or right/ tree. EST5EDT has the shape of a rule, yet the file of that name comes first.
  // Empty and ":" mean UTC and are known, while /etc/hostname, named by path, is no zone file and
  // so is unknown. A rule's minutes count too: <+0330>-3:30 is 3 * 3600 + 30 * 60 = 12600.
  const Case cases[] = {
      {"Europe/Paris", "Europe/Paris", true, true, nullptr},
      {":Europe/Paris", "Europe/Paris", true, true, nullptr},
      {":/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo", true, true, nullptr, 32400},
      {"/usr/share/zoneinfo/America/New_York", "America/New_York", true, true, nullptr},
      {"posix/Europe/Paris", "Europe/Paris", true, true, nullptr},
      {":right/Europe/Paris", "Europe/Paris", true, true, nullptr},
      {"EST5EDT", "EST5EDT", true, true, nullptr},
      {"Japan", "Japan", true, true, nullptr, 32400},
      {"EST5", "EST5", true, false, nullptr, -18000},
      {"JST-9", "JST-9", true, false, nullptr, 32400},
      {"<+0330>-3:30", "<+0330>-3:30", true, false, nullptr, 12600},
      {"<+0530>-5:30", "<+0530>-5:30", true, false, nullptr, 19800},
      {"UTC+3", "UTC+3", true, false, nullptr, -10800},
      {"EST5EDT,M3.2.0,M11.1.0", "EST5EDT,M3.2.0,M11.1.0", true, false, nullptr},
      {"NZST-12NZDT,M9.5.0,M4.1.0/3", "NZST-12NZDT,M9.5.0,M4.1.0/3", true, false, nullptr},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "CET-1CEST,M3.5.0,M10.5.0/3", true, false, "Europe/Paris"},
      {"", "UTC", true, false, nullptr, 0},
      {":", "UTC", true, false, nullptr, 0},
      {"Nowhere/Land", "Nowhere/Land", false, false, nullptr, 0},
      {":/etc/hostname", "/etc/hostname", false, false, nullptr, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("TZ=") + c.tz);
    // Made anew for each case and before the first question, so the comparison at the end sees the
    // messages of this case alone.
    WarningLog warnings;
    // Must come before TZ is set for the code under test, because GlibcNow unsets it on its way
    // out.
    const linux_facts::ZoneNow glibc = GlibcNow(c.sameAs ? c.sameAs : c.tz, now);
    EnvGuard::Set("TZ", c.tz);
    const linux_facts::ZoneChoice choice = linux_facts::ChooseTimeZone();
    EXPECT_EQ(choice.name, c.name);
    EXPECT_EQ(choice.source, "TZ");
    EXPECT_EQ(choice.known, c.known);
    const linux_facts::ZoneAt at = linux_facts::SystemZoneAt(now);
    EXPECT_EQ(at.zoneFile, c.zoneFile);
    EXPECT_EQ(at.now.gmtOffsetSeconds, glibc.gmtOffsetSeconds);
    EXPECT_EQ(at.now.daylightSaving, glibc.daylightSaving);
    // Guards against both sides being wrong in the same way, which the comparison with glibc alone
    // would not show.
    if (c.delta) {
      EXPECT_EQ(at.now.gmtOffsetSeconds, *c.delta);
    }
    // The same string handed over as an argument must be read just as it is from TZ, colon and
    // folder path included.
    const linux_facts::ZoneAt named = linux_facts::NamedZoneAt(c.tz, now);
    EXPECT_EQ(named.choice.name, c.name);
    EXPECT_EQ(named.now.gmtOffsetSeconds, at.now.gmtOffsetSeconds);
    std::vector<std::string> expected;
    // The three questions above each meet the unknown zone, yet one message is expected. A known
    // zone must tell nothing at all.
    if (!c.known) {
      expected.push_back(std::string("time zone \"") + c.name +
                         "\" is not in the zone database; UTC is used");
    }
    EXPECT_EQ(warnings.told, expected) << "once, however often asked";
  }
}

// A zone the program chose (rbhost's --tz) comes before TZ, read as TZ is and told by its label;
// given back, TZ decides again.
TEST(TimeZone, AChosenZoneComesBeforeTzWithItsLabel) {
  EnvGuard env;
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  // Asked of glibc because New York's offset changes with the season, -18000 or -14400. It comes
  // before TZ is set, since GlibcNow clears it.
  const int32_t newYork = GlibcNow("America/New_York", now).gmtOffsetSeconds;
  EnvGuard::Set("TZ", "America/New_York");
  struct Case {
    // The label is what tells a choice from none: an empty zone with the label "--tz" is a choice
    // of UTC, while both empty hands the decision back to TZ.
    const char *chosen, *label;
    const char *name, *source;
    bool known;
    int32_t delta;
  };
  // The rows share one process state, each replacing the choice of the row before. The row that
  // gives the choice back stands last, so it shows TZ returning after real choices and leaves none
  // set.
  const Case cases[] = {
      {"Asia/Tokyo", "--tz", "Asia/Tokyo", "--tz", true, 32400},
      {":Asia/Tokyo", "--tz", "Asia/Tokyo", "--tz", true, 32400},
      {"JST-9", "--tz", "JST-9", "--tz", true, 32400},
      {"Nowhere/Land", "--tz", "Nowhere/Land", "--tz", false, 0},
      {"", "--tz", "UTC", "--tz", true, 0},               // chosen empty, as an empty TZ: UTC
      {"", "", "America/New_York", "TZ", true, newYork},  // given back
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.chosen) + " " + c.label);
    WarningLog warnings;
    // TZ stays at America/New_York throughout, so an offset of 32400 or 0 can't have come from it.
    linux_facts::SetChosenTimeZone(c.chosen, c.label);
    const linux_facts::ZoneChoice choice = linux_facts::ChooseTimeZone();
    EXPECT_EQ(choice.name, c.name);
    EXPECT_EQ(choice.source, c.source);
    EXPECT_EQ(choice.known, c.known);
    EXPECT_EQ(linux_facts::SystemZoneAt(now).now.gmtOffsetSeconds, c.delta);
  }
}

// The system zone with TZ unset, from the files of a system root laid out for each case.
TEST(TimeZone, SystemZoneUnderARoot) {
  EnvGuard env;
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  // Real zone files are copied into each root, so the answers can be compared with glibc's for the
  // same zone. Both must have content, or the copies would be no zone files and the cases would
  // fail for the wrong reason.
  const std::string tokyo = test_files::ReadFile("/usr/share/zoneinfo/Asia/Tokyo");
  const std::string paris = test_files::ReadFile("/usr/share/zoneinfo/Europe/Paris");
  ASSERT_FALSE(tokyo.empty() || paris.empty()) << "tzdata is missing";
  struct Case {
    const char *what;
    // Pairs of a path relative to the root and either the bytes to write there or the target of
    // the link. Targets are stored as written, so an absolute one still starts with a slash.
    std::vector<std::pair<std::string, std::string>> files, links;
    const char *name, *source;
    bool known;
    // With nullptr the expected daylight flag is false, so a row that relies on the delta must be
    // for a zone in standard time.
    const char *sameAs;  // a real zone whose answer it gives, or nullptr for the delta below
    int32_t delta;
    // The whole list in order, so a row with an empty list also demands silence.
    std::vector<std::string> warnings;
  };
  const std::string notZone = "/etc/localtime is not a zone file; it is ignored";
  // Together the rows fix the order of sources: etc/localtime if it is a zone file or a link to a
  // name, then etc/timezone, then UTC with an empty source. A link gives its name by its target,
  // even if no such zone exists. A copy gets its name by matching contents, else from
  // etc/timezone, else "localtime"; the source stays /etc/localtime and the offset comes from the
  // copy itself. A refused etc/timezone ends in plain UTC, which counts as known, unlike a
  // well-formed name that isn't found.
  const Case cases[] = {
      {"nothing", {}, {}, "UTC", "", true, nullptr, 0, {}},
      {"etc/timezone",
       {{"etc/timezone", " Europe/Paris \nignored\n"}},
       {},
       "Europe/Paris",
       "/etc/timezone",
       true,
       "Europe/Paris",
       0,
       {"/etc/timezone has blanks around the name; they are passed over"}},
      {"a copy of Asia/Tokyo, which a shorter Japan also is",
       {{"etc/localtime", tokyo}},
       {},
       "Asia/Tokyo",
       "/etc/localtime",
       true,
       "Asia/Tokyo",
       0,
       {}},
      {"a relative link",
       {},
       {{"etc/localtime", "../usr/share/zoneinfo/Europe/Paris"}},
       "Europe/Paris",
       "/etc/localtime",
       true,
       "Europe/Paris",
       0,
       {}},
      {"an absolute link, resolved inside the root",
       {},
       {{"etc/localtime", "/usr/share/zoneinfo/Asia/Tokyo"}},
       "Asia/Tokyo",
       "/etc/localtime",
       true,
       "Asia/Tokyo",
       0,
       {}},
      {"a link into posix/",
       {},
       {{"etc/localtime", "/usr/share/zoneinfo/posix/Europe/Paris"}},
       "Europe/Paris",
       "/etc/localtime",
       true,
       "Europe/Paris",
       0,
       {}},
      {"a copy of no zone there, named by etc/timezone",
       {{"etc/localtime", FiveEast()}, {"etc/timezone", "Asia/Karachi\n"}},
       {},
       "Asia/Karachi",
       "/etc/localtime",
       true,
       nullptr,
       18000,
       {}},
      {"a copy of no zone there",
       {{"etc/localtime", FiveEast()}},
       {},
       "localtime",
       "/etc/localtime",
       true,
       nullptr,
       18000,
       {}},
      {"etc/localtime no zone file, then etc/timezone",
       {{"etc/localtime", "Europe/Paris\n"}, {"etc/timezone", "Europe/Paris\n"}},
       {},
       "Europe/Paris",
       "/etc/timezone",
       true,
       "Europe/Paris",
       0,
       {notZone}},
      {"etc/localtime no zone file",
       {{"etc/localtime", std::string(100, '\0')}},
       {},
       "UTC",
       "",
       true,
       nullptr,
       0,
       {notZone}},
      {"a link to no zone",
       {},
       {{"etc/localtime", "../usr/share/zoneinfo/Nowhere/Land"}},
       "Nowhere/Land",
       "/etc/localtime",
       false,
       nullptr,
       0,
       {"time zone \"Nowhere/Land\" is not in the zone database; UTC is used"}},
      {"an unknown name in etc/timezone",
       {{"etc/timezone", "Nowhere/Land\n"}},
       {},
       "Nowhere/Land",
       "/etc/timezone",
       false,
       nullptr,
       0,
       {"time zone \"Nowhere/Land\" is not in the zone database; UTC is used"}},
      {"etc/timezone climbing out",
       {{"etc/timezone", "../../etc/passwd\n"}},
       {},
       "UTC",
       "",
       true,
       nullptr,
       0,
       {"/etc/timezone names a path out of the zone folder (\"../../etc/passwd\"); it is ignored"}},
      {"etc/timezone with a name too long",
       {{"etc/timezone", std::string(300, 'A') + "\n"}},
       {},
       "UTC",
       "",
       true,
       nullptr,
       0,
       {"/etc/timezone names no zone (its name is longer than 255 bytes); it is ignored"}},
      {"etc/timezone a link to the real passwd",
       {},
       {{"etc/timezone", "/etc/passwd"}},
       "UTC",
       "",
       true,
       nullptr,
       0,
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new root for each row, so no etc/localtime or etc/timezone of an earlier row can answer
    // for a later one.
    test_files::TempFolder root;
    root.Write("usr/share/zoneinfo/Asia/Tokyo", tokyo);
    // The same bytes as Asia/Tokyo under a shorter name, so the row with a copied etc/localtime
    // has two candidates to choose between. The table written below lists Asia/Tokyo and not
    // Japan.
    root.Write("usr/share/zoneinfo/Japan", tokyo);
    root.Write("usr/share/zoneinfo/Europe/Paris", paris);
    // create_symlink doesn't make parent folders, so they have to exist first.
    std::filesystem::create_directories(std::filesystem::path(root.Path()) /
                                        "usr/share/zoneinfo/posix/Europe");
    // The target counts from the folder that holds the link: two steps up from posix/Europe is the
    // zone folder, and from there Europe/Paris.
    std::filesystem::create_symlink(
        "../../Europe/Paris", std::filesystem::path(root.Path()) / "usr/share/zoneinfo/posix/Europe/Paris");
    root.Write("usr/share/zoneinfo/zone1970.tab",
               "JP\t+353916+1394441\tAsia/Tokyo\nFR\t+4852+00220\tEurope/Paris\n");
    // Needed for the rows that have links and no files, and for the row with nothing, whose etc is
    // then empty rather than absent.
    std::filesystem::create_directories(std::filesystem::path(root.Path()) / "etc");
    for (const auto &[path, bytes] : c.files) root.Write(path, bytes);
    // A target need not exist for the link to be made, which the row that links to Nowhere/Land
    // depends on.
    for (const auto &[path, target] : c.links)
      std::filesystem::create_symlink(target, std::filesystem::path(root.Path()) / path);
    // Set once the tree is complete, so nothing is asked of a half-built root.
    linux_facts::SetSystemRoot(root.Path());
    WarningLog warnings;
    const linux_facts::ZoneAt at = linux_facts::SystemZoneAt(now);
    EXPECT_EQ(at.choice.name, c.name);
    EXPECT_EQ(at.choice.source, c.source);
    EXPECT_EQ(at.choice.known, c.known);
    // GlibcNow reads the machine's own file, of which the root holds a copy. It leaves TZ unset,
    // so the ChooseTimeZone below still goes by the root's files.
    const linux_facts::ZoneNow expected =
        c.sameAs ? GlibcNow(c.sameAs, now) : linux_facts::ZoneNow{c.delta, false};
    EXPECT_EQ(at.now.gmtOffsetSeconds, expected.gmtOffsetSeconds);
    EXPECT_EQ(at.now.daylightSaving, expected.daylightSaving);
    // A second question about the same zone, placed before the warnings are compared, so a message
    // repeated on each call would show up as an extra entry.
    EXPECT_EQ(linux_facts::ChooseTimeZone().name, c.name);
    EXPECT_EQ(warnings.told, c.warnings);
    // Back to the real root, so the setting doesn't outlast the folder of this row.
    linux_facts::SetSystemRoot("/");
  }
}

// A root whose Europe/Paris is five hours east: TZ names and paths reach that file, not the
// machine's, and a root without etc/localtime is in UTC whatever the machine is in.
TEST(TimeZone, NothingOutsideTheRootIsRead) {
  EnvGuard env;
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  test_files::TempFolder root;
  // The real Paris is one or two hours east, so 18000 can come from this file and not from the
  // machine's.
  root.Write("usr/share/zoneinfo/Europe/Paris", FiveEast());
  std::filesystem::create_directories(std::filesystem::path(root.Path()) / "etc");
  // An absolute target that exists both on the machine and in the root. Followed by the operating
  // system it would reach the real Paris and give 3600 or 7200; resolved inside the root it gives
  // 18000.
  std::filesystem::create_symlink("/usr/share/zoneinfo/Europe/Paris",
                                  std::filesystem::path(root.Path()) / "usr/share/zoneinfo/Link");
  linux_facts::SetSystemRoot(root.Path());
  for (const char *tz : {"Europe/Paris", ":/usr/share/zoneinfo/Europe/Paris", "Link"}) {
    EnvGuard::Set("TZ", tz);
    EXPECT_EQ(linux_facts::SystemZoneAt(now).now.gmtOffsetSeconds, 18000) << tz;
  }
  // A zone the machine's database has and this root lacks, so finding it would mean the search had
  // left the root.
  EnvGuard::Set("TZ", "Asia/Tokyo");
  WarningLog warnings;
  EXPECT_FALSE(linux_facts::SystemZoneAt(now).choice.known) << "the root has no Asia/Tokyo";
  // With TZ unset the root's system files decide, and its etc is empty, so the answer is UTC.
  EnvGuard::Set("TZ", nullptr);
  const linux_facts::ZoneAt system = linux_facts::SystemZoneAt(now);
  EXPECT_EQ(system.choice.name, "UTC");
  EXPECT_EQ(system.now.gmtOffsetSeconds, 0);
}

// etc/timezone as a hostile or unlucky system has it: nothing blocks, nothing huge is read.
TEST(TimeZone, TimezoneFileThatIsNoFile) {
  EnvGuard env;
  test_files::TempFolder root;
  std::filesystem::create_directories(std::filesystem::path(root.Path()) / "etc");
  linux_facts::SetSystemRoot(root.Path());
  const std::string path = (std::filesystem::path(root.Path()) / "etc/timezone").string();
  // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does
  // here, so code that simply opened it would hang the test rather than fail it.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(linux_facts::ChooseTimeZone().name, "UTC") << "a FIFO is skipped, without waiting for a writer";
  // The FIFO has to go before a regular file can be written under the same name.
  std::filesystem::remove(path);
  root.Write("etc/timezone", "Asia/Tokyo\n");
  // Stretches the file to 1073741824 bytes, with zeros after the name. The first line is still a
  // good Asia/Tokyo, so the answer UTC shows that the file is refused for its size and not for its
  // text.
  ASSERT_EQ(truncate(path.c_str(), int64_t{1} << 30), 0);
  EXPECT_EQ(linux_facts::ChooseTimeZone().name, "UTC") << "1 GiB is more than a name";
}

// A trailing slash is dropped, so paths can be joined to the result in one way. A relative or
// empty TZDIR counts as none and gives the default folder.
TEST(ZoneFolder, TzdirWhenAbsolute) {
  EnvGuard env;
  EXPECT_EQ(linux_facts::ZoneFolder(), "/usr/share/zoneinfo");
  for (const auto &[tzdir, folder] : std::vector<std::pair<const char *, const char *>>{
           {"/opt/zones/", "/opt/zones"}, {"relative", "/usr/share/zoneinfo"}, {"", "/usr/share/zoneinfo"}}) {
    EnvGuard::Set("TZDIR", tzdir);
    EXPECT_EQ(linux_facts::ZoneFolder(), folder) << tzdir;
  }
}

// Latitude has two digits of degrees and longitude three, each followed by minutes and perhaps
// seconds. The sign covers the whole value: -3352 is -(33 + 52 / 60), about -33.87, not -33 +
// 0.87. Refused are a missing sign or longitude, a wrong number of digits, 61 minutes, 91 degrees
// of latitude and a stray letter.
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
    // Stops the test on a mismatch, since the lines below read through the optional and must not
    // do so when it is empty.
    ASSERT_EQ(got.has_value(), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_NEAR(got->latitudeDegrees, c.lat, 1e-9) << c.text;
    EXPECT_NEAR(got->longitudeDegrees, c.lon, 1e-9) << c.text;
  }
}

// Of the rows given, two survive. The row with bad coordinates and the one without a name are
// passed over, the fourth column and the carriage return do no harm, and the second Asia/Tokyo
// doesn't replace the first.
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
  // Checked first because operator[] on the next line would add a missing zone, and the size
  // compared at the end would then count it.
  ASSERT_EQ(table.count("Asia/Tokyo"), 1u);
  EXPECT_NEAR(table["Asia/Tokyo"].latitudeDegrees, 35 + 39 / 60.0 + 16 / 3600.0, 1e-9);
  EXPECT_EQ(table.count("Australia/Sydney"), 1u);
  EXPECT_EQ(table.count("Bad/Coords"), 0u);
  EXPECT_EQ(table.size(), 2u);
}

// One zone looked up in the text gives what the whole table parsed gives, row for row: the
// first well-formed row wins, malformed ones are passed over, names match whole.
TEST(FindInZoneTable, AgreesWithTheParsedTable) {
  // The garbage row for Asia/Tokyo comes before the good one, so a search that stopped at the
  // first matching name would fail. Ends/Return has its carriage return right after the name, and
  // Last/Row ends the text without a newline.
  const std::string small =
      "# comment\n"
      "XX\tgarbage\tAsia/Tokyo\n"
      "JP\t+353916+1394441\tAsia/Tokyo\n"
      "AU\t-3352+15113\tAustralia/Sydney\tNew South Wales (most areas)\r\n"
      "YY\t+0000+00000\n"
      "ZZ\t+0100+00100\tEnds/Return\r\n"
      "\n"
      "JP\t+0000+00000\tAsia/Tokyo\n"
      "KK\t+0200+00200\tLast/Row";
  // The small table is always tried; the machine's own are added where they exist, so the
  // comparison also covers real data.
  std::vector<std::string> tables = {small};
  for (const char *name : {"zone1970.tab", "zone.tab"}) {
    if (std::filesystem::exists(std::string("/usr/share/zoneinfo/") + name))
      tables.push_back(test_files::ReadFile(std::string("/usr/share/zoneinfo/") + name));
  }
  for (const std::string &text : tables) {
    std::map<std::string, linux_facts::Coordinates> parsed;
    linux_facts::ParseZoneTable(text, parsed);
    // An empty map would let the loop below pass without comparing anything.
    ASSERT_FALSE(parsed.empty());
    for (const auto &[zone, where] : parsed) {
      const auto found = linux_facts::FindInZoneTable(text, zone);
      ASSERT_TRUE(found.has_value()) << zone;
      // Compared exactly, with no tolerance: both ways must turn the same text into the same
      // number.
      EXPECT_EQ(found->latitudeDegrees, where.latitudeDegrees) << zone;
      EXPECT_EQ(found->longitudeDegrees, where.longitudeDegrees) << zone;
    }
    // Parts of a listed name, a name with something added, and the text of another column must not
    // match. Nor must the empty name, although the small table has a blank line and a row with no
    // name.
    for (const char *none : {"Asia", "Tokyo", "Asia/Tok", "Asia/Tokyo2", "Bad/Coords", "", "+0000+00000"})
      EXPECT_FALSE(linux_facts::FindInZoneTable(text, none).has_value()) << none;
  }
  // Exact numbers are fine here, since whole degrees with zero minutes leave no rounding: +0100 is
  // 1 and +0200 is 2.
  EXPECT_EQ(linux_facts::FindInZoneTable(small, "Ends/Return")->latitudeDegrees, 1);
  EXPECT_EQ(linux_facts::FindInZoneTable(small, "Last/Row")->latitudeDegrees, 2);
}

TEST(ZoneCoordinates, ListedLinkedAndUnlisted) {
  EnvGuard env;
  const auto tokyo = linux_facts::ZoneCoordinates("Asia/Tokyo");
  ASSERT_TRUE(tokyo.has_value());
  // The tolerance leaves room for small corrections in the tables: +353916 is about 35.654 and
  // +1394441 about 139.745.
  EXPECT_NEAR(tokyo->latitudeDegrees, 35.65, 0.1);
  EXPECT_NEAR(tokyo->longitudeDegrees, 139.74, 0.1);
  // Old names are links in the zone folder to the zone the tables list.
  for (const auto &[alias, zone] : std::vector<std::pair<const char *, const char *>>{
           {"Asia/Calcutta", "Asia/Kolkata"}, {"US/Eastern", "America/New_York"}, {"Japan", "Asia/Tokyo"}}) {
    const auto a = linux_facts::ZoneCoordinates(alias);
    const auto z = linux_facts::ZoneCoordinates(zone);
    ASSERT_TRUE(a && z) << alias;
    EXPECT_EQ(a->latitudeDegrees, z->latitudeDegrees) << alias;
    EXPECT_EQ(a->longitudeDegrees, z->longitudeDegrees) << alias;
  }
  // Names with no place of their own, and strings that would lead out of the zone folder if joined
  // to it as paths. Each gives an empty result.
  for (const char *none : {"UTC", "EST5EDT", "No/Such_Zone", "../zone1970.tab", "/etc/passwd", ""})
    EXPECT_FALSE(linux_facts::ZoneCoordinates(none).has_value()) << none;
}

TEST(ZoneCoordinates, FromTheTablesOfTzdirOrTheRoot) {
  EnvGuard env;
  test_files::TempFolder dir;
  dir.Write("zone1970.tab", "ZZ\t+1000-02000\tTest/Place\n");
  // The link dangles, as no zone file Test/Place is written. It is still enough to find the row,
  // so the lookup goes by the link's target and needs no zone data.
  std::filesystem::create_symlink("Test/Place", std::filesystem::path(dir.Path()) / "Old");
  EnvGuard::Set("TZDIR", dir.Path().c_str());
  for (const char *name : {"Test/Place", "Old"}) {
    const auto c = linux_facts::ZoneCoordinates(name);
    ASSERT_TRUE(c.has_value()) << name;
    EXPECT_EQ(c->latitudeDegrees, 10.0);
    EXPECT_EQ(c->longitudeDegrees, -20.0);
  }
  // A folder named by TZDIR replaces the default one rather than adding to it. Once TZDIR is unset
  // the same name is found again, so the answers of the earlier folder are not kept.
  EXPECT_FALSE(linux_facts::ZoneCoordinates("Asia/Tokyo").has_value());
  EnvGuard::Set("TZDIR", nullptr);
  EXPECT_TRUE(linux_facts::ZoneCoordinates("Asia/Tokyo").has_value());

  test_files::TempFolder root;
  // This root has zone.tab and no zone1970.tab, so one table is enough. The signs are the reverse
  // of those in the TZDIR table, so -10 can't be an answer left over from there.
  root.Write("usr/share/zoneinfo/zone.tab", "ZZ\t-1000+02000\tTest/Place\n");
  linux_facts::SetSystemRoot(root.Path());
  const auto inRoot = linux_facts::ZoneCoordinates("Test/Place");
  ASSERT_TRUE(inRoot.has_value());
  EXPECT_EQ(inRoot->latitudeDegrees, -10.0);
  EXPECT_FALSE(linux_facts::ZoneCoordinates("Asia/Tokyo").has_value()) << "the machine's tables are not read";
}

}  // namespace
