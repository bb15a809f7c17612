// The user-defaults readers: which key each reads, who owns the result, and the pool.
#include <MacPlatform/Settings.h>

#include <algorithm>

#include "CocoaHelper/CocoaHelper.h"
#include "static_plugin.h"

using plugin_test::DefaultsFile;

namespace {

// Every key holds a value naming itself, so a wrong key shows.
const std::vector<plugin_test::DefaultsEntry> kAllKeys = {
    {"NSShortWeekDayNameArray", std::vector<std::string>{"short day"}},
    {"NSWeekDayNameArray", std::vector<std::string>{"day"}},
    {"NSShortMonthNameArray", std::vector<std::string>{"short month"}},
    {"NSMonthNameArray", std::vector<std::string>{"month"}},
    {"NSAMPMDesignation", std::vector<std::string>{"am", "pm"}},
    {"NSPositiveCurrencyFormatString", std::string("positive")},
    {"NSNegativeCurrencyFormatString", std::string("negative")},
    {"NSInternationalCurrencyString", std::string("code")},
    {"NSDecimalSeparator", std::string("decimal")},
    {"NSThousandsSeparator", std::string("thousands")},
    {"NSCurrencySymbol", std::string("symbol")},
};

// A null array becomes "<null>", so a missing result fails its comparison instead of crashing in
// CFArrayGetValueAtIndex. Index 0 is read without a count check, so the array must not be empty.
std::string First(CFArrayRef a) {
  return a ? Utf8Of(CFArrayGetValueAtIndex(a, 0)) : "<null>";
}

}  // namespace

// Only 0, 1 and 2 pick a list of their own. Every other number tried, above or below that range,
// falls through to the full month names, so 7, -1 and INT32_MIN all read "month".
TEST_F(StaticPluginTest, NamesKindSelectsTheArray) {
  DefaultsFile defaults(kAllKeys);
  const std::pair<int32_t, const char *> cases[] = {
      {0, "short day"}, {1, "day"},    {2, "short month"},   {3, "month"},
      {7, "month"},     {-1, "month"}, {INT32_MIN, "month"},
  };
  for (auto [kind, expected] : cases) {
    CFArrayRef names = GetDayOrMonthLocalizedNames(kind);
    EXPECT_EQ(First(names), expected) << "kind " << kind;
    // The caller owns the returned array and must release it; CFRelease must not be given null,
    // hence the guard.
    if (names) CFRelease(names);
  }
}

TEST_F(StaticPluginTest, EachReaderReadsItsOwnKey) {
  DefaultsFile defaults(kAllKeys);
  // Held as function pointers so that one loop checks them all. GetDecimalDigitsString is paired
  // with "decimal": despite its name it reads NSDecimalSeparator.
  const std::pair<CFStringRef (*)(void), const char *> strings[] = {
      {GetPositiveCurrencyFormatString, "positive"}, {GetNegativeCurrencyFormatString, "negative"},
      {GetInternationalCurrencyString, "code"},      {GetDecimalDigitsString, "decimal"},
      {GetThousandsSeparatorString, "thousands"},    {GetCurrencySymbolString, "symbol"},
  };
  for (auto [reader, expected] : strings) {
    CFStringRef value = reader();
    EXPECT_EQ(Utf8Of(value), expected);
    if (value) CFRelease(value);
  }
  CFArrayRef ampm = GetAMPMDesignation();
  // Stops the test here on null, since the next lines index into the array.
  ASSERT_TRUE(ampm);
  EXPECT_EQ(Utf8Of(CFArrayGetValueAtIndex(ampm, 0)), "am");
  EXPECT_EQ(Utf8Of(CFArrayGetValueAtIndex(ampm, 1)), "pm");
  CFRelease(ampm);
}

TEST_F(StaticPluginTest, AbsentKeyGivesNullAndStillReleasesThePool) {
  DefaultsFile defaults({});
  MPEventLogEnable(1);
  EXPECT_EQ(GetDayOrMonthLocalizedNames(1), nullptr);
  EXPECT_EQ(GetAMPMDesignation(), nullptr);
  EXPECT_EQ(GetCurrencySymbolString(), nullptr);
  EXPECT_EQ(GetDecimalDigitsString(), nullptr);
  EXPECT_EQ(MPLivePoolCount(), 0);
  std::vector<std::string> events = plugin_test::PlatformEvents();
  // Four reader calls were made, each with a pool of its own, so four allocations must be matched
  // by four releases even though no value was found.
  EXPECT_EQ(std::count(events.begin(), events.end(), "objc NSAutoreleasePool alloc"), 4);
  EXPECT_EQ(std::count(events.begin(), events.end(), "objc release"), 4);
}

TEST_F(StaticPluginTest, ReaderSendsItsMessagesInOrder) {
  DefaultsFile defaults(kAllKeys);
  MPEventLogEnable(1);
  CFArrayRef days = GetDayOrMonthLocalizedNames(1);
  // The retain has to come before the final release, which ends the pool; the other way round, the
  // value could go away with the pool before the caller gets it.
  EXPECT_EQ(plugin_test::PlatformEvents(),
            (std::vector<std::string>{
                "objc NSAutoreleasePool alloc", "objc init", "objc NSUserDefaults standardUserDefaults",
                "objc objectForKey: NSWeekDayNameArray", "objc retain", "objc release"}));
  CFRelease(days);
  MPEventLogClear();
  CFStringRef symbol = GetCurrencySymbolString();
  std::vector<std::string> events = plugin_test::PlatformEvents();
  // Six entries, as for the array reader above. Index 3 follows alloc, init and
  // standardUserDefaults, and string readers send stringForKey: there instead of objectForKey:.
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[3], "objc stringForKey: NSCurrencySymbol");
  CFRelease(symbol);
}

TEST_F(StaticPluginTest, ResultOutlivesItsPoolUntilReleased) {
  DefaultsFile defaults(kAllKeys);
  CFArrayRef days = GetDayOrMonthLocalizedNames(1);
  ASSERT_TRUE(days);
  EXPECT_EQ(MPLivePoolCount(), 0);
  // At least one, not exactly one, because other holders may keep references to the same array.
  EXPECT_GE(CFGetRetainCount(days), 1);
  EXPECT_EQ(First(days), "day");
  CFRelease(days);  // the balance check at the end proves this was the reference handed over
}
