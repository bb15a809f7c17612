// LocaleInfo names and separators, driven through the host.
#include <MacPlatform/Settings.h>
#include <host/test_facilities.h>

#include <algorithm>

#include "plugin_test_support.h"

using plugin_test::Call;
using plugin_test::DefaultsFile;
using plugin_test::IsNil;
using plugin_test::PluginTest;
using plugin_test::Text;

namespace {

// Feeds known names and separators to the plug-in through a defaults file or an overridden
// resource, then checks the text or nil that LocaleInfo methods hand to the host. Each
// DefaultsFile is made before Load and lives until the test ends, so it covers the calls as well.
// Where the result cannot show how often something was read or released, the platform event log is
// counted instead. The generated names carry their one-based position, so an index that is off by
// one shows in the text.
std::vector<std::string> Numbered(const std::string &prefix, int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// Twelve of everything, so a bound of 7 shows where 12 would be wrong.
const std::vector<plugin_test::DefaultsEntry> kNames = {
    {"NSWeekDayNameArray", Numbered("day", 12)},
    {"NSShortWeekDayNameArray", Numbered("d", 12)},
    {"NSMonthNameArray", Numbered("month", 13)},
    {"NSShortMonthNameArray", Numbered("m", 13)},
    {"NSAMPMDesignation", std::vector<std::string>{"vorm.", "nachm."}},
    {"NSDecimalSeparator", std::string(",")},
    {"NSThousandsSeparator", std::string("\u00A0")},
};

}  // namespace

// The arrays are longer than the bounds, so nil must come from the bound and not from the array's
// end: "day8" exists, yet DayName(8) is nil, and "month13" exists, yet MonthName(13) is nil.
TEST_F(PluginTest, NameMethodsTakeOneBasedNumbersWithinTheirBound) {
  DefaultsFile defaults(kNames);
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  struct Case {
    const char *method;
    int32_t number;
    const char *expected;  // null: nil
  };
  // Each bound is tried on its last valid number and the one after it. INT32_MIN is the extreme
  // below: taking one from it to get a zero-based index would overflow.
  const Case cases[] = {
      {"DayName", 1, "day1"},
      {"DayName", 7, "day7"},
      {"DayName", 0, nullptr},
      {"DayName", 8, nullptr},
      {"DayName", -1, nullptr},
      {"DayName", INT32_MIN, nullptr},
      {"DayNameAbbrev", 1, "d1"},
      {"DayNameAbbrev", 7, "d7"},
      {"DayNameAbbrev", 8, nullptr},
      {"DayNameAbbrev", 12, nullptr},
      {"MonthName", 1, "month1"},
      {"MonthName", 12, "month12"},
      {"MonthName", 13, nullptr},
      {"MonthName", 0, nullptr},
      {"MonthNameAbbrev", 12, "m12"},
      {"MonthNameAbbrev", 13, nullptr},
      {"MonthNameAbbrev", -12, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.method << "(" << c.number << ")");
    host::Value v = Call(*p, "LocaleInfo", c.method, host::Value::OfInteger(c.number));
    // The encoding is asked only where a string is expected, since nil has none to ask about.
    if (c.expected) {
      EXPECT_EQ(Text(v), c.expected);
      EXPECT_EQ(host::Encoding(v.string), static_cast<uint32_t>(kREALEncodingUTF16));
    } else {
      EXPECT_TRUE(IsNil(v));
    }
  }
}

// The array is read before the number is checked, so a rejected number still reads the
// defaults once and gives the array back. The defaults keep the array too, so a missing
// release leaves no object alive: the log shows it.
TEST_F(PluginTest, RejectedNumberStillReadsAndReleasesTheArray) {
  DefaultsFile defaults(kNames);
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  // Pairs each method with the exact log line of its own key, so a method reading another's array
  // fails.
  const std::pair<const char *, const char *> cases[] = {
      {"DayName", "objc objectForKey: NSWeekDayNameArray"},
      {"DayNameAbbrev", "objc objectForKey: NSShortWeekDayNameArray"},
      {"MonthName", "objc objectForKey: NSMonthNameArray"},
      {"MonthNameAbbrev", "objc objectForKey: NSShortMonthNameArray"},
  };
  for (auto [method, read] : cases) {
    // 0 and -1 lie below the range, and 13 lies above both the day bound of 7 and the month bound
    // of 12, so all three are rejected by every method here.
    for (int32_t number : {0, -1, 13}) {
      SCOPED_TRACE(testing::Message() << method << "(" << number << ")");
      // Switched on after Load, so reads made while loading are not counted.
      MPEventLogEnable(1);
      EXPECT_TRUE(IsNil(Call(*p, "LocaleInfo", method, host::Value::OfInteger(number))));
      std::vector<std::string> events = plugin_test::PlatformEvents();
      EXPECT_EQ(std::count(events.begin(), events.end(), read), 1);
      EXPECT_EQ(std::count(events.begin(), events.end(), "CFRelease CFArray"), 1);
      // The counts are exact, so each turn has to start with an empty log.
      MPEventLogClear();
    }
  }
}

// Here the number passes the bound but the array is too short: DayName(7) is allowed, yet only
// five days exist. An absent key and an empty text also end in nil, so a script cannot tell these
// cases apart.
TEST_F(PluginTest, ShortOrMissingArraysGiveNil) {
  DefaultsFile defaults({
      {"NSWeekDayNameArray", Numbered("day", 5)},
      {"NSAMPMDesignation", std::vector<std::string>{"AM"}},
      {"NSMonthNameArray", std::vector<std::string>{"", "February"}},
  });
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  EXPECT_EQ(Text(Call(*p, "LocaleInfo", "DayName", host::Value::OfInteger(5))), "day5");
  EXPECT_TRUE(IsNil(Call(*p, "LocaleInfo", "DayName", host::Value::OfInteger(7))));
  // The morning text is the first element and the afternoon text the second, so an array of one
  // gives "AM" and then nil.
  EXPECT_EQ(Text(Call(*p, "LocaleInfo", "AMDesignator")), "AM");
  EXPECT_TRUE(IsNil(Call(*p, "LocaleInfo", "PMDesignator")));
  EXPECT_TRUE(IsNil(Call(*p, "LocaleInfo", "MonthName", host::Value::OfInteger(1)))) << "empty text is nil";
  EXPECT_TRUE(IsNil(Call(*p, "LocaleInfo", "DayNameAbbrev", host::Value::OfInteger(1)))) << "key absent";
  EXPECT_TRUE(IsNil(Call(*p, "LocaleInfo", "DecimalPoint")));
  EXPECT_TRUE(IsNil(Call(*p, "LocaleInfo", "ThousandsSeparator")));
}

// The values are unlike the usual English ones, so a built-in fallback could not pass.
TEST_F(PluginTest, AMPMAndSeparators) {
  DefaultsFile defaults(kNames);
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  EXPECT_EQ(Text(Call(*p, "LocaleInfo", "AMDesignator")), "vorm.");
  EXPECT_EQ(Text(Call(*p, "LocaleInfo", "PMDesignator")), "nachm.");
  EXPECT_EQ(Text(Call(*p, "LocaleInfo", "DecimalPoint")), ",");
  host::Value thousands = Call(*p, "LocaleInfo", "ThousandsSeparator");
  EXPECT_EQ(Text(thousands), "\u00A0");
  // The length counts bytes: the no-break space is one UTF-16 unit, hence 2, the same size as its
  // UTF-8 form by coincidence.
  EXPECT_EQ(thousands.string->length, 2u);
}

// With no entries at all, both designators must be nil rather than a default such as "AM".
TEST_F(PluginTest, AMPMMissingGivesNil) {
  DefaultsFile defaults({});
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  EXPECT_TRUE(IsNil(Call(*p, "LocaleInfo", "AMDesignator")));
  EXPECT_TRUE(IsNil(Call(*p, "LocaleInfo", "PMDesignator")));
}

// Three calls must give three reads for each key, so caching either separator in the plug-in would
// fail here even though the returned text stayed right.
TEST_F(PluginTest, DecimalPointAsksTheDefaultsOnEveryCall) {
  DefaultsFile defaults(kNames);
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  MPEventLogEnable(1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Text(Call(*p, "LocaleInfo", "DecimalPoint")), ",");
    EXPECT_EQ(Text(Call(*p, "LocaleInfo", "ThousandsSeparator")), "\u00A0");
  }
  std::vector<std::string> events = plugin_test::PlatformEvents();
  EXPECT_EQ(std::count(events.begin(), events.end(), "objc stringForKey: NSDecimalSeparator"), 3);
  EXPECT_EQ(std::count(events.begin(), events.end(), "objc stringForKey: NSThousandsSeparator"), 3);
}

// This separator comes from the international resource, not from the defaults, so no DefaultsFile
// is needed. The override is changed between calls on one loaded plug-in, and each call must
// follow it.
TEST_F(PluginTest, DateSeparatorIsOneByteWithoutEncoding) {
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  struct Case {
    int present, empty;
    char separator;
    bool nil;
  };
  // Two different characters show that the result is read and not fixed. A resource with an empty
  // separator and an absent resource both give nil, even though '/' is passed along with them.
  for (Case c :
       {Case{1, 0, '/', false}, Case{1, 0, '.', false}, Case{1, 1, '/', true}, Case{0, 0, '/', true}}) {
    SCOPED_TRACE(testing::Message() << c.present << c.empty << c.separator);
    MPOverrideIntlResource(c.present, c.empty, c.separator);
    host::Value v = Call(*p, "LocaleInfo", "DateSeparator");
    if (c.nil) {
      EXPECT_TRUE(IsNil(v));
      // Skips the checks below, which need a real string.
      continue;
    }
    // One raw byte with no encoding, unlike the day and month names, which arrive as UTF-16 and
    // would take two bytes for the same character.
    EXPECT_EQ(host::Bytes(v.string), std::string(1, c.separator));
    EXPECT_EQ(host::Encoding(v.string), kREALEncodingNone);
  }
}
