// The XML property-list reader: every value kind, and hostile or broken input refused
// quickly, with nothing left alive.
#include <MacPlatform/PropertyList.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "platform_test_support.h"
#include "sanitizers.h"
#include "test_files.h"

namespace {

// Feeds property-list XML to the reader and checks the objects or the refusal that come back. Most
// cases go in as text through Parse; others take the CFData route or a file under a substitute
// system root. A successful parse hands over one root object, whose contents are borrowed from it,
// so a test reads what it needs and then releases the root once. A refusal is a null result with a
// reason, compared word for word where callers may show it. Size, depth and time limits are tested
// as well as syntax.
std::string ReadFixture(const std::string &name) {
  return test_files::ReadFile(std::string(PLATFORM_FIXTURES) + "/" + name);
}

// The byte count goes along with the pointer, so the reader needs no terminator. The caller owns a
// non-null result and must release it; `why` may be left null when the reason does not matter.
CFPropertyListRef Parse(const std::string &xml, const char **why = nullptr) {
  return MPParsePropertyList(reinterpret_cast<const uint8_t *>(xml.data()), xml.size(), why);
}

class PropertyLists : public PlatformTest {};

TEST_F(PropertyLists, ReadsEveryKindOfValue) {
  CFPropertyListRef plist = Parse(ReadFixture("all_types.plist"));
  ASSERT_NE(plist, nullptr);
  ASSERT_EQ(CFGetTypeID(plist), CFDictionaryGetTypeID());
  auto dict = static_cast<CFDictionaryRef>(plist);
  // Builds the key string at run time, which CFSTR cannot do because it wants a literal. The
  // values found are borrowed from the dictionary, so none of them is released here.
  auto get = [&](const char *key) { return CFDictionaryGetValue(dict, __CFStringMakeConstantString(key)); };
  EXPECT_EQ(CFDictionaryGetCount(dict), 10);
  // The accented letter is one character but two UTF-8 bytes, C3 A9, and the ampersand has to be
  // written as an entity in XML, so this covers both decodings.
  EXPECT_EQ(Utf8(get("text")), "Caf\xC3\xA9 & more");
  int64_t i = 0;
  ASSERT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(get("count")), kCFNumberSInt64Type, &i));
  EXPECT_EQ(i, -42);
  ASSERT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(get("big")), kCFNumberSInt64Type, &i));
  EXPECT_EQ(i, INT64_MAX);
  double r = 0;
  // The type is checked before the value, since CFNumberGetValue can convert between kinds and
  // would hide a real stored as an integer. 1234.5 is exact in binary, so the comparison below
  // needs no tolerance.
  ASSERT_TRUE(CFNumberIsFloatType(static_cast<CFNumberRef>(get("ratio"))));
  CFNumberGetValue(static_cast<CFNumberRef>(get("ratio")), kCFNumberDoubleType, &r);
  EXPECT_EQ(r, 1234.5);
  // Booleans are the two shared constants, so comparing pointers is enough.
  EXPECT_EQ(get("yes"), kCFBooleanTrue);
  EXPECT_EQ(get("no"), kCFBooleanFalse);
  auto data = static_cast<CFDataRef>(get("bytes"));
  ASSERT_EQ(CFGetTypeID(data), CFDataGetTypeID());
  // Data has no terminating zero, so the string is built from the pointer and the length.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(CFDataGetBytePtr(data)), CFDataGetLength(data)),
            "Hello");
  // Dates count seconds from 2001-01-01T00:00:00Z: one day of 86400 seconds plus 1 is
  // 2001-01-02T00:00:01Z.
  EXPECT_EQ(CFDateGetAbsoluteTime(static_cast<CFDateRef>(get("when"))), 86401.0);
  auto list = static_cast<CFArrayRef>(get("list"));
  ASSERT_EQ(CFArrayGetCount(list), 3);
  EXPECT_EQ(Utf8(CFArrayGetValueAtIndex(list, 0)), "a");
  EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(CFArrayGetValueAtIndex(list, 2))), 0);
  EXPECT_EQ(CFStringGetLength(static_cast<CFStringRef>(get("empty"))), 0);
  // Comes last because the string, numbers, data and list read above live only as long as the root
  // that holds them.
  CFRelease(plist);
}

TEST_F(PropertyLists, MalformedInputGivesNullAndLeavesNothingAlive) {
  // The cases fail at different stages: in the XML itself, in the order of elements, or in the
  // text of a value. The last one breaks off with a finished string and integer and an open
  // dictionary already in hand, so there is something to clean up.
  const char *cases[] = {
      "",
      "not xml at all",
      "<plist><dict><key>a</key><string>x</string></dict>",           // truncated
      "<plist><dict><key>a</key><string>x</string></dict></plist",    // truncated tag
      "<plist><dict><key>a</key></dict></plist>",                     // key without value
      "<plist><dict><string>x</string></dict></plist>",               // value without key
      "<plist><dict><key>a</key><key>b</key><true/></dict></plist>",  // two keys
      "<plist><array><key>a</key></array></plist>",                   // key outside a dict
      "<plist><string>a</string><string>b</string></plist>",          // two roots
      "<plist></plist>",                                              // no value
      "<plist><array><string>a</string>stray</array></plist>",        // text between elements
      "<plist><string>a<string>b</string></string></plist>",          // element inside a value
      "<plist><integer>12x</integer></plist>",
      "<plist><integer>9223372036854775808</integer></plist>",  // overflow
      "<plist><real>1.5.5</real></plist>",
      "<plist><true>yes</true></plist>",
      "<plist><data>!!!!</data></plist>",
      "<plist><date>2001-13-01T00:00:00Z</date></plist>",
      "<plist><thing/></plist>",  // unknown element
      "<key>a</key>",             // a key with nothing to belong to
      "<plist><array><string>a</string><integer>1</integer><dict><key>k</key></dict></array></plist>",
  };
  for (const char *xml : cases) {
    // Counted afresh for each case, so objects left by one input are blamed on that input and not
    // on the ones after it.
    const long live = MPLiveObjectCount();
    const char *why = nullptr;
    EXPECT_EQ(Parse(xml, &why), nullptr) << xml;
    EXPECT_NE(why, nullptr) << xml;
    EXPECT_EQ(MPLiveObjectCount(), live) << "partial objects left by: " << xml;
  }
}

// Only days the calendar has, at times a day has (a leap second is let through).
TEST_F(PropertyLists, DatesAreRealCalendarDays) {
  // Seconds are relative to 2001-01-01T00:00:00Z, negative before it. Noon on 2000-02-29 is 306.5
  // days earlier, and 306.5 * 86400 = 26481600. The leap second at the end of 2016 gives the same
  // number as the midnight after it: 5844 days * 86400 = 504921600. Space around the date is
  // ignored.
  const struct {
    const char *text;
    double seconds;
  } good[] = {
      {"2001-01-01T00:00:00Z", 0},
      {"2000-02-29T12:00:00Z", -26481600},  // divisible by 400: a leap year
      {"2004-02-29T00:00:00Z", 99705600},
      {"2400-02-29T00:00:00Z", 12596256000},
      {"1999-12-31T23:59:59Z", -31622401},
      {"1900-03-01T00:00:00Z", -3182198400},
      {"0001-01-01T00:00:00Z", -63113904000},
      {" 2001-01-02T00:00:01Z\n", 86401},
      {"2016-12-31T23:59:60Z", 504921600},
  };
  for (const auto &c : good) {
    CFPropertyListRef p = Parse(std::string("<plist><date>") + c.text + "</date></plist>");
    ASSERT_NE(p, nullptr) << c.text;
    EXPECT_EQ(CFDateGetAbsoluteTime(static_cast<CFDateRef>(p)), c.seconds) << c.text;
    CFRelease(p);
  }
  // Besides impossible days and times, the form is strict: four-digit years, two-digit months, a
  // T, and a closing Z. A numeric offset such as +01:00 is refused, not converted.
  const char *bad[] = {
      "2001-02-31T00:00:00Z",  // no such day
      "2001-02-29T00:00:00Z",  // not a leap year
      "1900-02-29T00:00:00Z",  // divisible by 100, not by 400
      "2001-04-31T00:00:00Z",
      "2001-06-31T00:00:00Z",
      "2001-09-31T00:00:00Z",
      "2001-11-31T00:00:00Z",
      "2001-01-32T00:00:00Z",
      "2001-01-00T00:00:00Z",
      "2001-00-10T00:00:00Z",
      "2001-13-01T00:00:00Z",
      "2001-01-01T24:00:00Z",
      "2001-01-01T00:60:00Z",
      "2001-01-01T00:00:61Z",
      "2001-01-01T-1:00:00Z",
      "2001-01-01T00:00:00",
      "2001-01-01 00:00:00Z",
      "2001/01/01T00:00:00Z",
      "01-01-01T00:00:00Z",
      "2001-1-01T00:00:00Z",
      "2001-01-01T00:00:00+01:00",
      "",
      "2001-0a-01T00:00:00Z",
  };
  for (const char *text : bad) {
    const char *why = nullptr;
    EXPECT_EQ(Parse(std::string("<plist><date>") + text + "</date></plist>", &why), nullptr) << text;
    EXPECT_STREQ(why, "bad date") << text;
  }
}

// The reason and the place, for the user to find the fault: expat's words for XML faults,
// the reader's own for property-list faults.
TEST_F(PropertyLists, ARefusalNamesTheLineTheColumnAndTheReason) {
  // Lines and columns count from 1, and columns count characters, not bytes: the two accented
  // letters take columns 16 and 17, so the unknown element is at 18 although four bytes precede it
  // there. A bad value is reported where its closing tag starts: the date fills columns 21 to 40,
  // so the fault is at 41. Input that ends early is reported one past its last character.
  const struct {
    std::string xml;
    const char *described;
  } cases[] = {
      {"<plist>\n<dict>\n  <key>a</string>\n</dict></plist>", "line 3, column 11: mismatched tag"},
      {"<plist>\n<dict>\n  <key>a</key><date>2001-02-31T00:00:00Z</date>\n</dict></plist>",
       "line 3, column 41: bad date"},
      {"<plist><string>\xC3\xA9\xC3\xA9<foo/></string></plist>", "line 1, column 18: unknown element"},
      {"<plist><dict><key>a</key>", "line 1, column 26: no element found"},
      {"<plist>\n  <integer>12x</integer>\n</plist>", "line 2, column 15: bad integer"},
      {"<plist><dict>\n<key>a</key>\n</dict></plist>", "line 3, column 1: key without a value"},
      {"<plist><dict><string>x</string></dict></plist>", "line 1, column 14: dict value without a key"},
      {"", "no data"},
  };
  for (const auto &c : cases) {
    MPPropertyListError why{};
    EXPECT_EQ(
        MPParsePropertyListWithError(reinterpret_cast<const uint8_t *>(c.xml.data()), c.xml.size(), &why),
        nullptr);
    const std::string place =
        why.line ? "line " + std::to_string(why.line) + ", column " + std::to_string(why.column) + ": " : "";
    EXPECT_EQ(place + why.reason, c.described) << c.xml;
    if (c.xml.empty()) continue;
    // The CFData route must word the refusal exactly as the direct call does. Its error string
    // belongs to the caller, hence the release below.
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const uint8_t *>(c.xml.data()), c.xml.size());
    CFStringRef text = nullptr;
    EXPECT_EQ(CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, &text), nullptr);
    EXPECT_EQ(Utf8(text), c.described);
    CFRelease(text);
    CFRelease(data);
  }
}

// The integer stored is the loop index, so a repeated key carries two different values and the
// test can tell which one survived. With repeatEvery at 3, indexes 2 and 5 reuse the keys of 1 and
// 4. Zero means no repeats.
std::string ManyKeys(int count, int repeatEvery) {
  std::string xml = "<plist><dict>";
  for (int i = 0; i < count; ++i) {
    // The test for zero comes first because the remainder would otherwise divide by zero.
    const int k =
        repeatEvery && i % repeatEvery == repeatEvery - 1 ? i - 1 : i;  // a repeat of the key before
    xml += "<key>k" + std::to_string(k) + "</key><integer>" + std::to_string(i) + "</integer>";
  }
  return xml + "</dict></plist>";
}

// A repeated key is found through a hash of the keys, not by comparing it with every earlier
// one: 200,000 keys in well under a second, where the comparisons took minutes.
TEST_F(PropertyLists, RepeatedKeysKeepTheLaterValueAndLargeDictionariesStayLinear) {
  CFPropertyListRef small = Parse(ManyKeys(6, 3));  // k0 k1 k1 k3 k4 k4
  ASSERT_NE(small, nullptr);
  auto dict = static_cast<CFDictionaryRef>(small);
  // Six entries less two repeats leave four keys. k1 was written with 1 and then 2, and k4 with 4
  // and then 5, so the later numbers are expected below.
  EXPECT_EQ(CFDictionaryGetCount(dict), 4);
  int64_t v = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFSTR("k1"))), kCFNumberSInt64Type,
                   &v);
  EXPECT_EQ(v, 2);
  CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFSTR("k4"))), kCFNumberSInt64Type,
                   &v);
  EXPECT_EQ(v, 5);
  CFRelease(small);

  // Five times the keys should take about five times as long; comparing every pair would take
  // about twenty-five times.
  for (int count : {40000, 200000}) {
    const std::string xml = ManyKeys(count, 1000);
    const auto start = std::chrono::steady_clock::now();
    CFPropertyListRef p = Parse(xml);
    // Taken before the checks and the release, so only the parse is timed.
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_NE(p, nullptr);
    // One entry in 1000 repeats a key: 40000 entries give 39960 keys, and 200000 give 199800.
    EXPECT_EQ(CFDictionaryGetCount(static_cast<CFDictionaryRef>(p)), count - count / 1000);
    CFRelease(p);
    std::printf("%d keys (%zu bytes): %.3f s\n", count, xml.size(),
                std::chrono::duration<double>(took).count());
    EXPECT_LT(took, std::chrono::seconds(10) * sanitizers::kTimeScale) << count << " keys";
  }
}

TEST_F(PropertyLists, EntitiesOfTheDocumentsOwnAreRefused) {
  // The nested entities grow tenfold at each step, from 10 characters in a to 10 million in g, out
  // of a few hundred bytes of input. In the parameter-entity case the body is an ordinary string,
  // so the refusal has to come from the declarations. In the last case XML lets a parser skip the
  // unknown reference, which would silently lose text, so a refusal is required.
  const std::string cases[] = {
      // external entity naming a local file
      "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
      "<plist><string>&x;</string></plist>",
      // external parameter entity
      "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY % p SYSTEM \"http://example.invalid/p\"> %p;]>"
      "<plist><string>a</string></plist>",
      // billion laughs
      "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
      "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>"
      "<plist><string>&g;</string></plist>",
      // a reference to an entity the unread external DTD might have declared
      "<?xml version=\"1.0\"?><!DOCTYPE plist SYSTEM \"http://example.invalid/x.dtd\">"
      "<plist><string>&unknown;</string></plist>",
  };
  for (const std::string &xml : cases) {
    // The time limit matters as much as the null result: expanding the entities or waiting on a
    // network address before refusing would show up here.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Parse(xml), nullptr) << xml;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1) * sanitizers::kTimeScale)
        << xml;
  }
}

TEST_F(PropertyLists, TheStandardDoctypeLineIsAcceptedWithoutFetchingAnything) {
  CFPropertyListRef p = Parse(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Example//DTD PLIST 1.0//EN\" "
      "\"http://example.invalid/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\"><string>ok &lt;&#x263A;&gt;</string></plist>");
  ASSERT_NE(p, nullptr);
  // The predefined entities and numeric character references need no declaration, so they still
  // work while declared entities are refused. U+263A becomes the three bytes E2 98 BA.
  EXPECT_EQ(Utf8(p), "ok <\xE2\x98\xBA>");
  CFRelease(p);
}

TEST_F(PropertyLists, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  // The document is well formed, with every array closed, so depth is the only ground for refusing
  // it.
  const int depth = 100000;
  std::string xml = "<plist>";
  for (int i = 0; i < depth; ++i) xml += "<array>";
  for (int i = 0; i < depth; ++i) xml += "</array>";
  xml += "</plist>";
  const char *why = nullptr;
  EXPECT_EQ(Parse(xml, &why), nullptr);
  EXPECT_STREQ(why, "nested too deep");

  // The bound itself still parses; one more does not.
  auto nested = [](int arrays) {
    std::string s = "<plist>";
    for (int i = 0; i < arrays; ++i) s += "<array>";
    for (int i = 0; i < arrays; ++i) s += "</array>";
    return s + "</plist>";
  };
  // The deepest nesting accepted is one array fewer than the constant; exactly
  // MPPropertyListMaxDepth arrays are already too many.
  CFPropertyListRef p = Parse(nested(MPPropertyListMaxDepth - 1));
  ASSERT_NE(p, nullptr);
  CFRelease(p);
  EXPECT_EQ(Parse(nested(MPPropertyListMaxDepth), &why), nullptr);
  EXPECT_STREQ(why, "nested too deep");
}

TEST_F(PropertyLists, IntegersInEveryWrittenForm) {
  // An empty optional marks text that must be refused. The lowest value has a magnitude of 2^63,
  // one more than INT64_MAX, so it cannot be read as a positive int64 and then negated. The hex
  // form of 2^63 without a sign must be refused, not wrapped round to a negative number. The
  // carriage return is written as a reference because XML turns a literal one into a newline.
  const struct {
    const char *text;
    std::optional<int64_t> value;
  } cases[] = {
      {"42", 42},
      {"+5", 5},
      {"-0", 0},
      {" 7\n", 7},
      {"7&#13;", 7},  // a carriage return is XML space too
      {"0x10", 16},
      {"0XfF", 255},
      {"-0x10", -16},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"0x7FFFFFFFFFFFFFFF", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"0x8000000000000000", std::nullopt},
      {"0x", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
      {"1 2", std::nullopt},
      {"", std::nullopt},
      {"1.0", std::nullopt},
  };
  for (const auto &c : cases) {
    CFPropertyListRef p = Parse(std::string("<plist><integer>") + c.text + "</integer></plist>");
    if (!c.value) {
      EXPECT_EQ(p, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(p, nullptr) << c.text;
    int64_t v = 0;
    EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(p), kCFNumberSInt64Type, &v));
    EXPECT_EQ(v, *c.value) << c.text;
    CFRelease(p);
  }
}

TEST_F(PropertyLists, DataDecodesEveryGroupAndRefusesMisplacedPadding) {
  // In "+/8=" the characters stand for 62, 63 and 60, whose 18 bits give FB FF and two spare zero
  // bits. Space may fall anywhere, even inside a group of four. Padding may only end the data, so
  // a second group after it is refused. Empty text is a valid, zero-length value, unlike an empty
  // integer or date.
  const struct {
    const char *text;
    std::optional<std::vector<uint8_t>> bytes;
  } cases[] = {
      {"AAECAwQF", std::vector<uint8_t>{0, 1, 2, 3, 4, 5}},  // whole groups, no padding
      {"+/8=", std::vector<uint8_t>{0xFB, 0xFF}},
      {"/w==", std::vector<uint8_t>{0xFF}},
      {" AA\nEC\tAw== ", std::vector<uint8_t>{0, 1, 2, 3}},
      {"", std::vector<uint8_t>{}},
      {"AA===", std::nullopt},
      {"AA=A", std::nullopt},
      {"AA==AA==", std::nullopt},
      {"AA-_", std::nullopt},  // the URL alphabet is not this one
  };
  for (const auto &c : cases) {
    CFPropertyListRef p = Parse(std::string("<plist><data>") + c.text + "</data></plist>");
    if (!c.bytes) {
      EXPECT_EQ(p, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(p, nullptr) << c.text;
    auto data = static_cast<CFDataRef>(p);
    EXPECT_EQ(std::vector<uint8_t>(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data)),
              *c.bytes)
        << c.text;
    CFRelease(p);
  }
}

TEST_F(PropertyLists, HugeWhitespaceParsesAndOversizeInputIsRefused) {
  // About 13 MiB of space between elements must be passed over, although any other text in that
  // position is refused.
  std::string xml = "<plist><array>";
  xml.append(12 * 1024 * 1024, ' ');
  xml += "<string>x</string>";
  xml.append(1024 * 1024, '\n');
  xml += "</array></plist>";
  CFPropertyListRef p = Parse(xml);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(p)), 1);
  CFRelease(p);

  // The limit itself is still read.
  std::string huge = "<plist><true/></plist>";
  // Trailing space is legal after the root element, so padding reaches the limit to the byte and
  // leaves the document valid. The single space added later is then the only difference between
  // acceptance and refusal.
  huge.resize(static_cast<size_t>(MPPropertyListMaxBytes), ' ');
  p = Parse(huge);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, kCFBooleanTrue);
  huge += ' ';
  const char *why = nullptr;
  EXPECT_EQ(Parse(huge, &why), nullptr);
  EXPECT_STREQ(why, "too large");
}

TEST_F(PropertyLists, CreateFromXmlDataCountsAsOneCreationAndReportsWhy) {
  const std::string xml = "<plist><array><string>a</string></array></plist>";
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const uint8_t *>(xml.data()), xml.size());
  // Armed after the data object is made, so the failure falls on the parse and not on that
  // creation. The same call then succeeds at once, although the document holds both an array and a
  // string: the whole parse used up the one failure.
  MPFailCreationAt(1);
  EXPECT_EQ(CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, nullptr), nullptr);
  CFPropertyListRef p = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, nullptr);
  ASSERT_NE(p, nullptr);
  CFRelease(p);
  CFRelease(data);

  // The array is never closed. The error string returned is a new object that the caller releases.
  const std::string bad = "<plist><array>";
  CFDataRef badData = CFDataCreate(nullptr, reinterpret_cast<const uint8_t *>(bad.data()), bad.size());
  CFStringRef why = nullptr;
  EXPECT_EQ(CFPropertyListCreateFromXMLData(nullptr, badData, kCFPropertyListImmutable, &why), nullptr);
  ASSERT_NE(why, nullptr);
  CFRelease(why);
  CFRelease(badData);
}

TEST_F(PropertyLists, FilesAreReadUnderTheSystemRoot) {
  // The absolute path in the URL is looked up below this folder, so the test reads the fixture and
  // not the preferences of the machine it runs on.
  MPSetSystemRoot(PLATFORM_FIXTURES "/root");
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, CFSTR("/var/db/SystemConfiguration/preferences.xml"),
                                               kCFURLPOSIXPathStyle, false);
  CFDataRef data = nullptr;
  // Starts at a non-zero value so that the 0 expected below proves the call wrote it.
  int32_t err = 1;
  ASSERT_TRUE(CFURLCreateDataAndPropertiesFromResource(nullptr, url, &data, nullptr, nullptr, &err));
  EXPECT_EQ(err, 0);
  CFPropertyListRef p = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, nullptr);
  ASSERT_NE(p, nullptr);
  // The file nests one System dictionary inside another. Both are borrowed from the root, so only
  // the root is released.
  auto outer =
      static_cast<CFDictionaryRef>(CFDictionaryGetValue(static_cast<CFDictionaryRef>(p), CFSTR("System")));
  auto inner = static_cast<CFDictionaryRef>(CFDictionaryGetValue(outer, CFSTR("System")));
  EXPECT_EQ(Utf8(CFDictionaryGetValue(inner, CFSTR("ComputerName"))), "Fixture Mac");
  CFRelease(p);
  CFRelease(data);

  // The URL made earlier is used again: the root is applied when the file is read, not when the
  // URL is created.
  MPSetSystemRoot("/nonexistent-root");
  // The old pointer has just been released, so it is cleared to let the check below show that a
  // failed read hands out no data.
  data = nullptr;
  EXPECT_FALSE(CFURLCreateDataAndPropertiesFromResource(nullptr, url, &data, nullptr, nullptr, &err));
  EXPECT_EQ(data, nullptr);
  EXPECT_NE(err, 0);
  CFRelease(url);
}

}  // namespace
