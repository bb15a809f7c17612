// The message dispatcher: pools, the user-defaults object, and where the defaults come from.
#include <Foundation/Foundation.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform_test_support.h"
#include "test_files.h"

namespace {

// The lines of one read of the day names with the log on, as the plug-in reads.
const std::vector<std::string> kReadLines = {"objc NSAutoreleasePool alloc",
                                             "objc init",
                                             "objc NSUserDefaults standardUserDefaults",
                                             "objc objectForKey: NSWeekDayNameArray",
                                             "objc retain",
                                             "objc release",
                                             "CFRelease CFArray"};

// Runs read on each of readers threads, 2000 times, while another thread calls change(n) for
// n = 0, 1, 2, ... until they are done.
template <class ReadOnce, class Change>
void ReadWhileChanging(int readers, ReadOnce read, Change change) {
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(readers));
  for (int i = 0; i < readers; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < 2000; ++n) read();
    });
  }
  std::thread changer([&] {
    for (int n = 0; !done; ++n) change(n);
  });
  for (auto &t : threads) t.join();
  done = true;
  changer.join();
}

class Foundation : public PlatformTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(MPLivePoolCount(), 0);
    PlatformTest::TearDown();
  }
};

TEST_F(Foundation, ClassesAndSelectorsAreStable) {
  EXPECT_NE(objc_getClass("NSAutoreleasePool"), nullptr);
  EXPECT_NE(objc_getClass("NSUserDefaults"), nullptr);
  EXPECT_EQ(objc_getClass("NSWindow"), nullptr);
  EXPECT_EQ(sel_registerName("objectForKey:"), sel_registerName(std::string("objectForKey:").c_str()));
  EXPECT_NE(sel_registerName("objectForKey:"), sel_registerName("stringForKey:"));
  EXPECT_EQ(Msg(nullptr, "retain"), nil);
  EXPECT_EQ(Msg(objc_getClass("NSUserDefaults"), "makeCoffee"), nil);
}

// Each selector carries its own implementation, whatever receives it: a receiver of another
// kind gets nil and is left as it was.
TEST_F(Foundation, AReceiverAnswersOnlyTheMessagesOfItsKind) {
  CFStringRef text = CFStringCreateWithCString(nullptr, "t", kCFStringEncodingASCII);
  const void *poolClass = objc_getClass("NSAutoreleasePool");
  const void *defaultsClass = objc_getClass("NSUserDefaults");
  const void *defaults = Msg(defaultsClass, "standardUserDefaults");
  ASSERT_NE(defaults, nil);
  const struct {
    const void *receiver;
    const char *message;
  } unanswered[] = {
      {poolClass, "init"},
      {poolClass, "retain"},
      {poolClass, "release"},
      {poolClass, "autorelease"},
      {poolClass, "drain"},
      {poolClass, "standardUserDefaults"},
      {poolClass, "objectForKey:"},
      {defaultsClass, "alloc"},
      {defaultsClass, "init"},
      {defaultsClass, "stringForKey:"},
      {text, "alloc"},
      {text, "standardUserDefaults"},
      {text, "drain"},
      {text, "objectForKey:"},
      {text, "stringForKey:"},
      {text, "makeCoffee"},
      {defaults, "alloc"},
      {defaults, "standardUserDefaults"},
      {defaults, "drain"},
  };
  for (const auto &c : unanswered)
    EXPECT_EQ(Msg(c.receiver, c.message, NSWeekDayNameArray), nil) << c.message;
  EXPECT_EQ(CFGetRetainCount(text), 1);
  EXPECT_EQ(MPLivePoolCount(), 0);

  EXPECT_EQ(Msg(text, "retain"), AsId(text));
  EXPECT_EQ(CFGetRetainCount(text), 2);
  EXPECT_EQ(Msg(text, "init"), AsId(text));
  EXPECT_EQ(Msg(defaults, "init"), AsId(defaults));
  EXPECT_EQ(Msg(text, "release"), nil);
  EXPECT_EQ(CFGetRetainCount(text), 1);
  CFRelease(text);
}

// The innermost pool with one item is put away on a short path, any other on the long one: the
// same outcome for every count of items.
TEST_F(Foundation, APoolGivesBackEachItemOnceWhateverItHolds) {
  for (int count : {0, 1, 2, 4, 5, 9}) {
    std::vector<CFStringRef> items;
    items.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      items.push_back(CFStringCreateWithCString(nullptr, "i", kCFStringEncodingASCII));
    id pool = Msg(Msg(objc_getClass("NSAutoreleasePool"), "alloc"), "init");
    for (CFStringRef item : items) {
      Msg(item, "retain");
      Msg(item, "autorelease");
    }
    Msg(pool, "release");
    EXPECT_EQ(MPLivePoolCount(), 0) << count;
    for (CFStringRef item : items) {
      EXPECT_EQ(CFGetRetainCount(item), 1) << count;
      CFRelease(item);
    }
  }
}

// A retained pool ends at its last release, with its items, whether it is innermost or not.
TEST_F(Foundation, ARetainedPoolEndsAtItsLastRelease) {
  CFStringRef text = CFStringCreateWithCString(nullptr, "t", kCFStringEncodingASCII);
  for (bool innermost : {true, false}) {
    id pool = Msg(Msg(objc_getClass("NSAutoreleasePool"), "alloc"), "init");
    Msg(text, "retain");
    Msg(text, "autorelease");
    EXPECT_EQ(Msg(pool, "retain"), pool);
    Msg(pool, "release");
    EXPECT_EQ(CFGetRetainCount(text), 2) << innermost;
    EXPECT_EQ(MPLivePoolCount(), 1) << innermost;
    id inner = innermost ? nil : Msg(Msg(objc_getClass("NSAutoreleasePool"), "alloc"), "init");
    Msg(pool, "release");
    EXPECT_EQ(CFGetRetainCount(text), 1) << innermost;
    EXPECT_EQ(MPLivePoolCount(), 0) << innermost << (inner != nil);
  }
  CFRelease(text);
}

TEST_F(Foundation, ReleasingAPoolReleasesWhatWasAutoreleasedIntoItAndItsInnerPools) {
  CFStringRef a = CFStringCreateWithCString(nullptr, "a", kCFStringEncodingASCII);
  CFStringRef b = CFStringCreateWithCString(nullptr, "b", kCFStringEncodingASCII);
  CFRetain(a);
  CFRetain(b);
  id outer = Msg(Msg(objc_getClass("NSAutoreleasePool"), "alloc"), "init");
  Msg(a, "autorelease");
  id inner = Msg(Msg(objc_getClass("NSAutoreleasePool"), "alloc"), "init");
  Msg(b, "autorelease");
  EXPECT_EQ(MPLivePoolCount(), 2);
  Msg(inner, "release");
  EXPECT_EQ(CFGetRetainCount(b), 1);
  EXPECT_EQ(CFGetRetainCount(a), 2);
  inner = Msg(Msg(objc_getClass("NSAutoreleasePool"), "alloc"), "init");
  Msg(b, "retain");
  Msg(b, "autorelease");
  Msg(outer, "release");  // takes the inner pool with it
  EXPECT_EQ(MPLivePoolCount(), 0);
  EXPECT_EQ(CFGetRetainCount(a), 1);
  EXPECT_EQ(CFGetRetainCount(b), 1);
  CFRelease(a);
  CFRelease(b);
}

TEST_F(Foundation, APoolOfManyItemsReleasesEachOnceAndAReusedPoolStartsEmpty) {
  const long before = MPLiveObjectCount();
  CFStringRef texts[10];
  for (CFStringRef &t : texts) t = CFStringCreateWithCString(nullptr, "t", kCFStringEncodingASCII);
  CFRetain(texts[0]);
  id pool = Msg(Msg(objc_getClass("NSAutoreleasePool"), "alloc"), "init");
  for (CFStringRef t : texts) Msg(t, "autorelease");
  Msg(texts[0], "autorelease");  // twice in one pool: released twice
  EXPECT_EQ(MPLiveObjectCount(), before + 10);
  Msg(pool, "release");
  EXPECT_EQ(MPLiveObjectCount(), before);

  CFStringRef kept = CFStringCreateWithCString(nullptr, "k", kCFStringEncodingASCII);
  pool = Msg(Msg(objc_getClass("NSAutoreleasePool"), "alloc"), "init");
  Msg(pool, "release");  // nothing of the first pool's items is released again
  EXPECT_EQ(CFGetRetainCount(kept), 1);
  CFRelease(kept);
  EXPECT_EQ(MPLiveObjectCount(), before);
}

TEST_F(Foundation, ReaderLogsTheMessagesInOrder) {
  MPSetDefaultsFile(PLATFORM_FIXTURES "/defaults.plist", 1);
  MPEventLogEnable(1);
  CFTypeRef v = Read(NSWeekDayNameArray);
  ASSERT_NE(v, nullptr);
  CFRelease(v);
  EXPECT_EQ(Events(), kReadLines);
}

// Turning the log on or off changes how every selector sends, those in use and those made
// before or while it is on alike, and a reset turns it off.
TEST_F(Foundation, TheLogShowsEverySendWhileOnAndNoneWhileOff) {
  MPSetDefaultsFile(PLATFORM_FIXTURES "/defaults.plist", 1);
  const void *defaultsClass = objc_getClass("NSUserDefaults");
  auto readAndRelease = [] { CFRelease(Read(NSWeekDayNameArray)); };
  SEL before = sel_registerName("brewTeaBefore");
  readAndRelease();
  EXPECT_EQ(objc_msgSend(AsId(defaultsClass), before), nil);
  EXPECT_EQ(Events(), std::vector<std::string>{});

  MPEventLogEnable(1);
  readAndRelease();
  EXPECT_EQ(objc_msgSend(AsId(defaultsClass), before), nil);
  EXPECT_EQ(Msg(defaultsClass, "brewTeaWhileOn"), nil);
  std::vector<std::string> expected = kReadLines;
  expected.push_back("objc NSUserDefaults brewTeaBefore");
  expected.push_back("objc NSUserDefaults brewTeaWhileOn");
  EXPECT_EQ(Events(), expected);

  MPEventLogEnable(0);
  readAndRelease();
  EXPECT_EQ(Msg(defaultsClass, "brewTeaWhileOn"), nil);
  EXPECT_EQ(Events(), expected) << "nothing logged once off";

  MPEventLogEnable(1);
  MPSettingsReset();
  readAndRelease();
  EXPECT_EQ(Events(), std::vector<std::string>{}) << "a reset turns the log off";
  MPEventLogEnable(1);
  readAndRelease();
  EXPECT_EQ(Events(), kReadLines);
}

// Sends on other threads while the log is turned on and off answer as ever, and each line they
// leave is a whole one of theirs.
TEST_F(Foundation, SendsStayRightWhileTheLogIsTurnedOnAndOff) {
  MPSetDefaultsFile(PLATFORM_FIXTURES "/defaults.plist", 1);
  std::atomic<long> wrong{0};
  ReadWhileChanging(
      3,
      [&] {
        CFTypeRef days = Read(NSWeekDayNameArray);
        if (Utf8(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(days), 1)) != "Montag") ++wrong;
        CFRelease(days);
      },
      [](int n) { MPEventLogEnable(n % 2); });
  MPEventLogEnable(0);
  EXPECT_EQ(wrong, 0);
  for (const std::string &e : Events())
    EXPECT_NE(std::find(kReadLines.begin(), kReadLines.end(), e), kReadLines.end()) << e;
  EXPECT_EQ(MPLivePoolCount(), 0);
}

#if defined(__SANITIZE_ADDRESS__)
#define FOUNDATION_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FOUNDATION_TEST_ASAN 1
#endif
#endif
#ifdef FOUNDATION_TEST_ASAN
// Under the sanitizers an ended pool is freed, not kept for reuse, so a message sent to it late
// is reported where it is sent (by the object check, or else as a use after free).
TEST_F(Foundation, ALateMessageToAnEndedPoolIsReported) {
  const char *report = "does not point to an object|heap-use-after-free";
  id pool = Msg(Msg(objc_getClass("NSAutoreleasePool"), "alloc"), "init");
  Msg(pool, "release");
  EXPECT_DEATH(Msg(pool, "release"), report);
  EXPECT_DEATH(Msg(pool, "init"), report);
}
#endif

TEST_F(Foundation, OverrideFileOnlyGivesItsKeysAndStringForKeyRefusesNonStrings) {
  MPSetDefaultsFile(PLATFORM_FIXTURES "/defaults.plist", 1);
  CFTypeRef days = Read(NSWeekDayNameArray);
  ASSERT_NE(days, nullptr);
  ASSERT_EQ(CFGetTypeID(days), CFArrayGetTypeID());
  EXPECT_EQ(Utf8(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(days), 1)), "Montag");
  const CFIndex held = CFGetRetainCount(days);
  CFRelease(days);
  EXPECT_EQ(CFGetRetainCount(days), held - 1) << "ours was one, the pool's given back";

  CFTypeRef dec = Read(NSDecimalSeparator, "stringForKey:");
  EXPECT_EQ(Utf8(dec), ",");
  CFRelease(dec);
  // an integer in the file: read as absent, whichever way it is asked
  EXPECT_EQ(Read(NSCurrencySymbol, "stringForKey:"), nullptr);
  EXPECT_EQ(Read(NSCurrencySymbol), nullptr);
  EXPECT_EQ(Read(NSMonthNameArray), nullptr);  // absent: no locale layer
  EXPECT_EQ(Read(NSThousandsSeparator, "stringForKey:"), nullptr);
}

TEST_F(Foundation, LocaleLayerFillsWhatTheFileLacks) {
  MPSetLocale("en_US.UTF-8", "--locale");  // a locale with a currency, so every key has a value
  MPSetDefaultsFile(PLATFORM_FIXTURES "/defaults.plist", 0);
  CFTypeRef months = Read(NSMonthNameArray);
  ASSERT_NE(months, nullptr);
  EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(months)), 12);
  CFRelease(months);
  CFTypeRef dec = Read(NSDecimalSeparator, "stringForKey:");
  EXPECT_EQ(Utf8(dec), ",");  // the file wins
  CFRelease(dec);

  MPSetDefaultsFile(nullptr, 0);
  CFTypeRef keys[] = {Read(NSShortWeekDayNameArray), Read(NSWeekDayNameArray), Read(NSShortMonthNameArray),
                      Read(NSAMPMDesignation)};
  const CFIndex counts[] = {7, 7, 12, 2};
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(keys[i], nullptr) << i;
    EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(keys[i])), counts[i]);
    CFRelease(keys[i]);
  }
  for (NSString *k :
       {NSPositiveCurrencyFormatString, NSNegativeCurrencyFormatString, NSInternationalCurrencyString,
        NSDecimalSeparator, NSThousandsSeparator, NSCurrencySymbol}) {
    CFTypeRef v = Read(k, "stringForKey:");
    ASSERT_NE(v, nullptr);
    CFRelease(v);
  }
}

TEST_F(Foundation, WarmReadsHandOutTheSameObjectAndAChangedFileShowsOnTheNextRead) {
  const test_files::TempFolder folder;
  const std::string path = folder.Path() + "/defaults.plist";
  auto write = [&](const std::string &sep) {
    test_files::WriteFile(
        path, "<plist><dict><key>NSDecimalSeparator</key><string>" + sep + "</string></dict></plist>");
  };
  write("A");
  MPSetDefaultsFile(path.c_str(), 1);
  CFTypeRef first = Read(NSDecimalSeparator);
  CFTypeRef again = Read(NSDecimalSeparator);
  EXPECT_EQ(first, again);
  EXPECT_EQ(Utf8(first), "A");
  CFRelease(again);

  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a new modification time
  write("B");
  CFTypeRef changed = Read(NSDecimalSeparator);
  EXPECT_EQ(Utf8(changed), "B");
  EXPECT_EQ(Utf8(first), "A") << "a value the caller holds outlives the snapshot it came from";
  CFRelease(first);
  CFRelease(changed);

  (void)std::remove(path.c_str());
  MPSetDefaultsFile(PLATFORM_FIXTURES "/no-such-file.plist", 1);
  EXPECT_EQ(Read(NSDecimalSeparator), nullptr);
}

// A value read is not the caller's, yet it outlives every rebuild of the snapshot (another
// thread may rebuild it at any time): the snapshot keeps what it handed out, so the value stays
// valid after the pool it was read in drains. The read is borrowed: the pool holds no
// reference of it, so only the file layer's goes. The week is this run's own: a value equal to
// one published before (by an earlier test) would be handed out as that one, with no reference
// of the file layer's on it.
TEST_F(Foundation, AValueReadStaysValidWhenTheSnapshotIsRebuiltUnderIt) {
  static int run = 0;
  const test_files::TempFolder folder;
  const std::string path =
      folder.Write("defaults.plist", "<plist><dict><key>NSWeekDayNameArray</key><array><string>run " +
                                         std::to_string(++run) +
                                         "</string><string>Montag</string></array></dict></plist>");
  MPSetDefaultsFile(path.c_str(), 1);
  id outer = Msg(Msg(objc_getClass("NSAutoreleasePool"), "alloc"), "init");
  id defaults = Msg(objc_getClass("NSUserDefaults"), "standardUserDefaults");
  id days = Msg(defaults, "objectForKey:", NSWeekDayNameArray);
  ASSERT_NE(days, nil);
  const CFIndex inPool = CFGetRetainCount(days);
  id inner = Msg(Msg(objc_getClass("NSAutoreleasePool"), "alloc"), "init");
  MPSetDefaultsFile(nullptr, 0);
  Msg(objc_getClass("NSUserDefaults"), "standardUserDefaults");  // rebuilt: the file's values go
  Msg(inner, "release");
  EXPECT_EQ(Utf8(CFArrayGetValueAtIndex(reinterpret_cast<CFArrayRef>(days), 1)), "Montag");
  Msg(outer, "release");
  EXPECT_EQ(CFGetRetainCount(days), inPool - 1)
      << "the file layer's reference went, and nothing of the pool's";
  EXPECT_EQ(Utf8(CFArrayGetValueAtIndex(reinterpret_cast<CFArrayRef>(days), 1)), "Montag");
  EXPECT_EQ(MPLivePoolCount(), 0);
}

// A locale and zone chosen over the environment feed the locale layer and are named by their
// labels as the source, until the settings are reset.
TEST_F(Foundation, AChosenLocaleAndZoneAreUsedAndNamedUntilReset) {
  MPSetLocale("de_DE.UTF-8", "--locale");
  MPSetTimeZone("Asia/Tokyo", "--tz");
  MPSource locale{}, zone{};
  MPLocaleSource("LC_NUMERIC", &locale);
  MPTimeZoneSource(&zone);
  EXPECT_STREQ(locale.name, "de_DE.UTF-8");
  EXPECT_STREQ(locale.source, "--locale");
  EXPECT_EQ(locale.known, 1);
  EXPECT_STREQ(zone.name, "Asia/Tokyo");
  EXPECT_STREQ(zone.source, "--tz");
  CFTypeRef dec = Read(NSDecimalSeparator, "stringForKey:");
  EXPECT_EQ(Utf8(dec), ",");
  CFRelease(dec);

  MPSettingsReset();
  MPLocaleSource("LC_NUMERIC", &locale);
  MPTimeZoneSource(&zone);
  EXPECT_STRNE(locale.source, "--locale");
  EXPECT_STRNE(zone.source, "--tz");
}

TEST_F(Foundation, WithoutAPoolAValueIsBorrowedNotLeaked) {
  MPSetDefaultsFile(PLATFORM_FIXTURES "/defaults.plist", 1);
  id defaults = Msg(objc_getClass("NSUserDefaults"), "standardUserDefaults");
  id v = Msg(defaults, "objectForKey:", NSWeekDayNameArray);
  ASSERT_NE(v, nil);
  const CFIndex held = CFGetRetainCount(v);
  EXPECT_EQ(Msg(defaults, "objectForKey:", NSWeekDayNameArray), v);
  EXPECT_EQ(CFGetRetainCount(v), held) << "a read with no pool adds no reference to give back";
  EXPECT_EQ(Msg(defaults, "objectForKey:", CFSTR("NoSuchKey")), nil);
  EXPECT_EQ(Msg(kCFBooleanTrue, "objectForKey:", NSWeekDayNameArray), nil)
      << "only the defaults object reads keys";
}

// A value read with no pool in place stays valid after the locale changes and the snapshot is
// rebuilt for the new one: the reader never owned it, so nothing may free it under the reader.
TEST_F(Foundation, AValueReadWithNoPoolStaysValidAfterTheLocaleChanges) {
  MPSetLocale("de_DE.UTF-8", "test");
  id days =
      Msg(Msg(objc_getClass("NSUserDefaults"), "standardUserDefaults"), "objectForKey:", NSWeekDayNameArray);
  ASSERT_NE(days, nil);
  MPSetLocale("fr_FR.UTF-8", "test");
  id now =
      Msg(Msg(objc_getClass("NSUserDefaults"), "standardUserDefaults"), "objectForKey:", NSWeekDayNameArray);
  ASSERT_NE(now, nil);
  EXPECT_EQ(Utf8(CFArrayGetValueAtIndex(reinterpret_cast<CFArrayRef>(now), 1)), "lundi");
  EXPECT_EQ(Utf8(CFArrayGetValueAtIndex(reinterpret_cast<CFArrayRef>(days), 1)), "Montag");
  EXPECT_EQ(CFArrayGetCount(reinterpret_cast<CFArrayRef>(days)), 7);
}

// Pools are each thread's own: a pool pushed on one thread is not where another thread's
// autoreleased values go, and each thread's values are released when its own pool drains.
TEST_F(Foundation, EachThreadHasItsOwnPoolStack) {
  CFStringRef text = CFStringCreateWithCString(nullptr, "t", kCFStringEncodingASCII);
  id outer = Msg(Msg(objc_getClass("NSAutoreleasePool"), "alloc"), "init");
  std::thread other([&] {
    id pool = Msg(Msg(objc_getClass("NSAutoreleasePool"), "alloc"), "init");
    Msg(text, "retain");
    Msg(text, "autorelease");
    EXPECT_EQ(CFGetRetainCount(text), 2);
    Msg(pool, "release");
    EXPECT_EQ(CFGetRetainCount(text), 1) << "released by this thread's pool";
    Msg(text, "retain");
    Msg(text, "autorelease");  // no pool on this thread: kept, as the system does
  });
  other.join();
  EXPECT_EQ(CFGetRetainCount(text), 2);
  Msg(outer, "release");
  EXPECT_EQ(CFGetRetainCount(text), 2) << "the other thread's value never came into this pool";
  CFRelease(text);
  CFRelease(text);
}

// Live pools are counted across threads, whichever thread ends a pool and whether the thread
// that made one is still running.
TEST_F(Foundation, LivePoolsAreCountedAcrossThreads) {
  const long before = MPLivePoolCount();
  id made = nil;
  // Made and not pushed, so that another thread may end it.
  std::thread maker([&] { made = Msg(objc_getClass("NSAutoreleasePool"), "alloc"); });
  maker.join();
  EXPECT_EQ(MPLivePoolCount(), before + 1) << "the pool outlives the thread that made it";
  id mine = Msg(Msg(objc_getClass("NSAutoreleasePool"), "alloc"), "init");
  EXPECT_EQ(MPLivePoolCount(), before + 2);
  std::thread ender([&] { Msg(made, "release"); });
  ender.join();
  EXPECT_EQ(MPLivePoolCount(), before + 1);
  Msg(mine, "release");
  EXPECT_EQ(MPLivePoolCount(), before);
}

// Many threads read and rebuild at once while another changes the locale: each read is one
// locale's whole array, and pools and objects come back to where they were.
TEST_F(Foundation, ReadsOnManyThreadsWhileTheLocaleChangesSeeWholeValues) {
  MPSetLocale("de_DE.UTF-8", "test");
  std::atomic<long> mixed{0};
  ReadWhileChanging(
      4,
      [&] {
        CFTypeRef days = Read(NSWeekDayNameArray);
        const std::string monday = Utf8(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(days), 1));
        const std::string tuesday = Utf8(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(days), 2));
        if (!((monday == "Montag" && tuesday == "Dienstag") || (monday == "lundi" && tuesday == "mardi")))
          ++mixed;
        CFRelease(days);
      },
      [](int n) { MPSetLocale(n % 2 ? "de_DE.UTF-8" : "fr_FR.UTF-8", "test"); });
  EXPECT_EQ(mixed, 0);
}

}  // namespace
