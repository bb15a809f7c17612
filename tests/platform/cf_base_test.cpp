// Reference counts, accounting, fault injection and the event log of the object model.
#include <MacPlatform/PropertyList.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform_test_support.h"

namespace {

// These tests check the object model beneath the typed calls: who owns a reference, when an object
// dies, and how objects of different kinds compare. Two counters are shared by the whole process,
// one for objects alive and one for objects ever created, so tests read them first and compare
// against that start. Fault injection and the event log are process switches too, and they act on
// the calls that follow them. Objects from a Create call are released by the test, while those
// from a Get call are borrowed.
class CFBase : public PlatformTest {};

TEST_F(CFBase, RetainAndReleaseCountForRealAndFreeAtZero) {
  // The live count falls when an object is freed, but the created count does not, which is why it
  // still reads made + 1 at the end.
  const long live = MPLiveObjectCount(), made = MPCreatedObjectCount();
  CFStringRef s = CFStringCreateWithCString(nullptr, "x", kCFStringEncodingUTF8);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(MPLiveObjectCount(), live + 1);
  EXPECT_EQ(MPCreatedObjectCount(), made + 1);
  EXPECT_EQ(CFGetRetainCount(s), 1);
  // CFRetain returns its argument, so it can be used inside an expression.
  EXPECT_EQ(CFRetain(s), s);
  EXPECT_EQ(CFGetRetainCount(s), 2);
  CFRelease(s);
  EXPECT_EQ(CFGetRetainCount(s), 1);
  EXPECT_EQ(MPLiveObjectCount(), live + 1);
  CFRelease(s);
  EXPECT_EQ(MPLiveObjectCount(), live);
  EXPECT_EQ(MPCreatedObjectCount(), made + 1);
}

TEST_F(CFBase, ImmortalObjectsIgnoreRetainAndReleaseAndAreNotCounted) {
  const long live = MPLiveObjectCount(), made = MPCreatedObjectCount();
  // The text has to be new to the process: were it interned earlier, a constant wrongly counted at
  // its creation would go unnoticed in the totals below.
  CFStringRef k = CFSTR("a constant nobody made before");
  EXPECT_EQ(k, CFSTR("a constant nobody made before"));
  for (CFTypeRef o : {static_cast<CFTypeRef>(k), static_cast<CFTypeRef>(kCFBooleanTrue),
                      static_cast<CFTypeRef>(kCFBooleanFalse)}) {
    const CFIndex before = CFGetRetainCount(o);
    // Two releases against one retain would leave an ordinary object one short, or freed. Here the
    // count stays at LONG_MAX.
    CFRelease(o);
    CFRelease(o);
    CFRetain(o);
    EXPECT_EQ(CFGetRetainCount(o), before);
    EXPECT_EQ(before, LONG_MAX);
  }
  EXPECT_EQ(MPLiveObjectCount(), live);
  EXPECT_EQ(MPCreatedObjectCount(), made);
}

TEST_F(CFBase, ReleasingNullStopsTheProcess) {
  // The statement runs in a child process, so only the child dies. The text is matched against
  // what it wrote to its error output.
  EXPECT_DEATH(CFRelease(nullptr), "CFRelease of a null");
}

TEST_F(CFBase, CollectionsRetainWhatTheyHoldAndGiveItBack) {
  CFStringRef a = CFStringCreateWithCString(nullptr, "a", kCFStringEncodingASCII);
  CFStringRef b = CFStringCreateWithCString(nullptr, "b", kCFStringEncodingASCII);
  // The same two strings serve as array elements, dictionary keys and dictionary values, so each
  // gains three references.
  const void *values[] = {a, b};
  CFArrayRef array = CFArrayCreate(nullptr, values, 2, &kCFTypeArrayCallBacks);
  CFDictionaryRef dict = CFDictionaryCreate(nullptr, values, values, 2, &kCFTypeDictionaryKeyCallBacks,
                                            &kCFTypeDictionaryValueCallBacks);
  EXPECT_EQ(CFGetRetainCount(a), 4);  // ours, the array's, the dictionary's key and value
  EXPECT_EQ(CFArrayGetCount(array), 2);
  EXPECT_EQ(CFArrayGetValueAtIndex(array, 1), b);
  // 2 is the count, so the first index past the end: it answers null, as a negative one does.
  EXPECT_EQ(CFArrayGetValueAtIndex(array, 2), nullptr);
  EXPECT_EQ(CFArrayGetValueAtIndex(array, -1), nullptr);
  // Keys compare by value, not by address.
  EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("b")), b);
  EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("c")), nullptr);
  EXPECT_EQ(CFDictionaryGetValue(nullptr, CFSTR("b")), nullptr);
  // Releasing the array gives back one reference to each string and the dictionary two, so a goes
  // from 4 to 3 to 1.
  CFRelease(array);
  CFRelease(dict);
  EXPECT_EQ(CFGetRetainCount(a), 1);
  CFRelease(a);
  CFRelease(b);
}

TEST_F(CFBase, TypeIdsTellTheKindsApart) {
  CFStringRef s = CFStringCreateWithCString(nullptr, "1", kCFStringEncodingASCII);
  int64_t one = 1;
  CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt64Type, &one);
  CFDataRef d = CFDataCreate(nullptr, reinterpret_cast<const uint8_t *>("1"), 1);
  CFDateRef t = CFDateCreate(nullptr, 1.0);
  // One object of each kind, four of them holding a form of 1, so the ids can differ only by kind.
  const CFTypeID ids[] = {CFGetTypeID(s), CFGetTypeID(n), CFGetTypeID(d), CFGetTypeID(t),
                          CFGetTypeID(kCFBooleanTrue)};
  const CFTypeID expected[] = {CFStringGetTypeID(), CFNumberGetTypeID(), CFDataGetTypeID(), CFDateGetTypeID(),
                               CFBooleanGetTypeID()};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ids[i], expected[i]);
    // Comparing each id with those before it covers all ten pairs.
    for (int j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]);
  }
  EXPECT_FALSE(CFEqual(s, n));  // same text, different kinds
  for (CFTypeRef o : {static_cast<CFTypeRef>(s), static_cast<CFTypeRef>(n), static_cast<CFTypeRef>(d),
                      static_cast<CFTypeRef>(t)})
    CFRelease(o);
}

// A string call given an object of another kind answers as for no object, and so does an array
// call: nothing read from the object, nothing written to the buffer.
TEST_F(CFBase, TypedCallsAnswerAnotherKindAsNoObject) {
  CFStringRef s = CFStringCreateWithCString(nullptr, "Monday", kCFStringEncodingASCII);
  const void *values[] = {s};
  CFArrayRef a = CFArrayCreate(nullptr, values, 1, &kCFTypeArrayCallBacks);
  int64_t seven = 7;
  CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt64Type, &seven);
  // A control: both objects answer properly to calls of their own kind, so the zeros and nulls
  // below come from the mismatch alone.
  ASSERT_EQ(CFArrayGetValueAtIndex(a, 0), s);
  ASSERT_EQ(CFStringGetLength(s), 6);
  // Two objects a row, because an array is a wrong kind for the string calls but the right one for
  // the array calls, and the reverse for a string.
  const struct {
    const char *name;
    CFTypeRef notString, notArray;
  } cases[] = {{"null", nullptr, nullptr},
               {"array and string", a, s},
               {"number", n, n},
               {"boolean", kCFBooleanTrue, kCFBooleanFalse}};
  for (const auto &c : cases) {
    auto *notString = static_cast<CFStringRef>(c.notString);
    auto *notArray = static_cast<CFArrayRef>(c.notArray);
    EXPECT_EQ(CFStringGetLength(notString), 0) << c.name;
    for (CFStringEncoding e : {kCFStringEncodingUnicode, kCFStringEncodingUTF8}) {
      char buf[32];
      // The fill shows that a wrong kind leaves the buffer alone. A real string that fails to
      // convert is different: it leaves an empty text in the buffer.
      std::memset(buf, 0x55, sizeof buf);
      EXPECT_FALSE(CFStringGetCString(notString, buf, sizeof buf, e)) << c.name;
      EXPECT_EQ(buf[0], 0x55) << c.name;
    }
    EXPECT_EQ(CFArrayGetCount(notArray), 0) << c.name;
    EXPECT_EQ(CFArrayGetValueAtIndex(notArray, 0), nullptr) << c.name;
  }
  CFRelease(n);
  CFRelease(a);
  CFRelease(s);
}

TEST_F(CFBase, TheNthCreationFailsOnceAndOnlyThatOne) {
  // Counted from this call on: creation 1 passes, 2 returns null, and 3 passes because the fault
  // is spent.
  MPFailCreationAt(2);
  CFStringRef first = CFStringCreateWithCString(nullptr, "1", kCFStringEncodingASCII);
  CFStringRef second = CFStringCreateWithCString(nullptr, "2", kCFStringEncodingASCII);
  CFStringRef third = CFStringCreateWithCString(nullptr, "3", kCFStringEncodingASCII);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  CFRelease(first);
  CFRelease(third);

  MPFailCreationAt(1);
  MPFailCreationAt(0);  // disarmed
  CFStringRef fourth = CFStringCreateWithCString(nullptr, "4", kCFStringEncodingASCII);
  EXPECT_NE(fourth, nullptr);
  CFRelease(fourth);
}

TEST_F(CFBase, EventLogNamesReleasesByTypeAndIsOffByDefault) {
  CFStringRef s = CFStringCreateWithCString(nullptr, "x", kCFStringEncodingASCII);
  // Made while the log is off, so it leaves no entry, yet the reference counts and is given back
  // at the end of the test.
  CFRetain(s);
  EXPECT_EQ(MPEventLogCount(), 0u);
  MPEventLogEnable(1);
  CFRetain(s);
  CFRelease(s);
  // Making the URL from s adds nothing to the log: the expected list holds the calls this test
  // makes itself and no creation.
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, s, kCFURLPOSIXPathStyle, false);
  CFRelease(url);
  CFRelease(s);
  EXPECT_EQ(Events(), (std::vector<std::string>{"CFRetain CFString", "CFRelease CFString", "CFRelease CFURL",
                                                "CFRelease CFString"}));
  // Clearing drops the entries, and an index past the end answers null.
  MPEventLogClear();
  EXPECT_EQ(MPEventLogCount(), 0u);
  EXPECT_EQ(MPEventLogEntry(0), nullptr);
  CFRelease(s);
}

// Equality by value, as dictionary keys are compared: numbers across integer and real,
// collections by what they hold (a dictionary in any order of its keys).
TEST_F(CFBase, EqualityComparesValuesOfEveryKind) {
  // Returns a reference the caller must release, or null if the text does not parse.
  auto parse = [](const std::string &xml) {
    return MPParsePropertyList(reinterpret_cast<const uint8_t *>(xml.data()), xml.size(), nullptr);
  };
  // Matching pairs sit beside near misses: a different last digit, an array that is a prefix of
  // the other, one key with two values, and one text in two kinds.
  const struct {
    const char *a, *b;
    bool equal;
  } cases[] = {
      {"<integer>1</integer>", "<real>1.0</real>", true},
      {"<integer>1</integer>", "<real>1.5</real>", false},
      {"<integer>-7</integer>", "<integer>-7</integer>", true},
      {"<real>0.5</real>", "<real>0.25</real>", false},
      {"<string>a</string>", "<string>a</string>", true},
      {"<string>a</string>", "<string>A</string>", false},
      {"<data>AAE=</data>", "<data>AAE=</data>", true},
      {"<data>AAE=</data>", "<data>AAI=</data>", false},
      {"<date>2001-01-01T00:00:00Z</date>", "<date>2001-01-01T00:00:00Z</date>", true},
      {"<date>2001-01-01T00:00:00Z</date>", "<date>2001-01-01T00:00:01Z</date>", false},
      {"<array><string>a</string><integer>1</integer></array>",
       "<array><string>a</string><real>1</real></array>", true},
      {"<array><string>a</string></array>", "<array><string>b</string></array>", false},
      {"<array><string>a</string></array>", "<array><string>a</string><string>a</string></array>", false},
      {"<dict><key>a</key><true/><key>b</key><false/></dict>",
       "<dict><key>b</key><false/><key>a</key><true/></dict>", true},
      {"<dict><key>a</key><true/></dict>", "<dict><key>a</key><false/></dict>", false},
      {"<dict><key>a</key><true/></dict>", "<dict><key>b</key><true/></dict>", false},
      {"<string>1</string>", "<integer>1</integer>", false},
  };
  for (const auto &c : cases) {
    CFPropertyListRef a = parse(std::string("<plist>") + c.a + "</plist>");
    CFPropertyListRef b = parse(std::string("<plist>") + c.b + "</plist>");
    // Needed because CFEqual answers false for nulls: two failed parses would pass every row that
    // expects inequality.
    ASSERT_NE(a, nullptr) << c.a;
    ASSERT_NE(b, nullptr) << c.b;
    EXPECT_EQ(static_cast<bool>(CFEqual(a, b)), c.equal) << c.a << " and " << c.b;
    // Asked both ways round, since equality must not depend on which operand leads, as with an
    // integer against a real.
    EXPECT_EQ(static_cast<bool>(CFEqual(b, a)), c.equal) << c.b << " and " << c.a;
    CFRelease(a);
    CFRelease(b);
  }
  EXPECT_FALSE(CFEqual(nullptr, nullptr));
}

TEST_F(CFBase, NumbersDatesAndDataKeepTheirValues) {
  const int64_t big = INT64_MIN;
  const double real = -0.5;
  CFNumberRef i = CFNumberCreate(nullptr, kCFNumberSInt64Type, &big);
  CFNumberRef r = CFNumberCreate(nullptr, kCFNumberDoubleType, &real);
  int64_t gotInt = 0;
  double gotReal = 0;
  EXPECT_TRUE(CFNumberGetValue(i, kCFNumberSInt64Type, &gotInt));
  EXPECT_EQ(gotInt, big);
  EXPECT_FALSE(CFNumberIsFloatType(i));
  EXPECT_TRUE(CFNumberIsFloatType(r));
  // Stored under the Double name and read under the Float64 name: both stand for the same 64-bit
  // real.
  EXPECT_TRUE(CFNumberGetValue(r, kCFNumberFloat64Type, &gotReal));
  EXPECT_EQ(gotReal, real);
  // A conversion that would lose the fraction is refused by the return value, not rounded to 0 or
  // -1.
  EXPECT_FALSE(CFNumberGetValue(r, kCFNumberSInt64Type, &gotInt));  // -0.5 is no integer
  // A null pointer is accepted when the length is 0, and the result is an empty object, not null.
  CFDataRef empty = CFDataCreate(nullptr, nullptr, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(CFDataGetLength(empty), 0);
  for (CFTypeRef o : {static_cast<CFTypeRef>(i), static_cast<CFTypeRef>(r), static_cast<CFTypeRef>(empty)})
    CFRelease(o);
}

}  // namespace
