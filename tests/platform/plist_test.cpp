// The XML property-list reader: every value kind, and hostile or broken input refused
// quickly, with nothing left alive.
#include <MacPlatform/PropertyList.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform_test_support.h"

namespace {

std::string ReadFixture(const std::string &name) {
  std::ifstream in(std::string(PLATFORM_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

CFPropertyListRef Parse(const std::string &xml, const char **why = nullptr) {
  return MPParsePropertyList(reinterpret_cast<const uint8_t *>(xml.data()), xml.size(), why);
}

class PropertyLists : public PlatformTest {};

TEST_F(PropertyLists, ReadsEveryKindOfValue) {
  CFPropertyListRef plist = Parse(ReadFixture("all_types.plist"));
  ASSERT_NE(plist, nullptr);
  ASSERT_EQ(CFGetTypeID(plist), CFDictionaryGetTypeID());
  auto dict = static_cast<CFDictionaryRef>(plist);
  auto get = [&](const char *key) { return CFDictionaryGetValue(dict, __CFStringMakeConstantString(key)); };
  EXPECT_EQ(CFDictionaryGetCount(dict), 10);
  EXPECT_EQ(Utf8(get("text")), "Caf\xC3\xA9 & more");
  int64_t i = 0;
  ASSERT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(get("count")), kCFNumberSInt64Type, &i));
  EXPECT_EQ(i, -42);
  ASSERT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(get("big")), kCFNumberSInt64Type, &i));
  EXPECT_EQ(i, INT64_MAX);
  double r = 0;
  ASSERT_TRUE(CFNumberIsFloatType(static_cast<CFNumberRef>(get("ratio"))));
  CFNumberGetValue(static_cast<CFNumberRef>(get("ratio")), kCFNumberDoubleType, &r);
  EXPECT_EQ(r, 1234.5);
  EXPECT_EQ(get("yes"), kCFBooleanTrue);
  EXPECT_EQ(get("no"), kCFBooleanFalse);
  auto data = static_cast<CFDataRef>(get("bytes"));
  ASSERT_EQ(CFGetTypeID(data), CFDataGetTypeID());
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(CFDataGetBytePtr(data)), CFDataGetLength(data)),
            "Hello");
  EXPECT_EQ(CFDateGetAbsoluteTime(static_cast<CFDateRef>(get("when"))), 86401.0);
  auto list = static_cast<CFArrayRef>(get("list"));
  ASSERT_EQ(CFArrayGetCount(list), 3);
  EXPECT_EQ(Utf8(CFArrayGetValueAtIndex(list, 0)), "a");
  EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(CFArrayGetValueAtIndex(list, 2))), 0);
  EXPECT_EQ(CFStringGetLength(static_cast<CFStringRef>(get("empty"))), 0);
  CFRelease(plist);
}

TEST_F(PropertyLists, MalformedInputGivesNullAndLeavesNothingAlive) {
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
      "<plist><array><string>a</string><integer>1</integer><dict><key>k</key></dict></array></plist>",
  };
  for (const char *xml : cases) {
    const long live = MPLiveObjectCount();
    const char *why = nullptr;
    EXPECT_EQ(Parse(xml, &why), nullptr) << xml;
    EXPECT_NE(why, nullptr) << xml;
    EXPECT_EQ(MPLiveObjectCount(), live) << "partial objects left by: " << xml;
  }
}

TEST_F(PropertyLists, EntitiesOfTheDocumentsOwnAreRefused) {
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
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Parse(xml), nullptr) << xml;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << xml;
  }
}

TEST_F(PropertyLists, TheStandardDoctypeLineIsAcceptedWithoutFetchingAnything) {
  CFPropertyListRef p = Parse(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Example//DTD PLIST 1.0//EN\" "
      "\"http://example.invalid/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\"><string>ok &lt;&#x263A;&gt;</string></plist>");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Utf8(p), "ok <\xE2\x98\xBA>");
  CFRelease(p);
}

TEST_F(PropertyLists, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  const int depth = 100000;
  std::string xml = "<plist>";
  for (int i = 0; i < depth; ++i) xml += "<array>";
  for (int i = 0; i < depth; ++i) xml += "</array>";
  xml += "</plist>";
  const char *why = nullptr;
  EXPECT_EQ(Parse(xml, &why), nullptr);
  EXPECT_STREQ(why, "nested too deep");

  // Just inside the bound still parses.
  std::string ok = "<plist>";
  for (int i = 1; i < MPPropertyListMaxDepth; ++i) ok += "<array>";
  for (int i = 1; i < MPPropertyListMaxDepth; ++i) ok += "</array>";
  ok += "</plist>";
  CFPropertyListRef p = Parse(ok);
  ASSERT_NE(p, nullptr);
  CFRelease(p);
}

TEST_F(PropertyLists, HugeWhitespaceParsesAndOversizeInputIsRefused) {
  std::string xml = "<plist><array>";
  xml.append(12 * 1024 * 1024, ' ');
  xml += "<string>x</string>";
  xml.append(1024 * 1024, '\n');
  xml += "</array></plist>";
  CFPropertyListRef p = Parse(xml);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(p)), 1);
  CFRelease(p);

  std::string huge(static_cast<size_t>(MPPropertyListMaxBytes) + 1, ' ');
  const char *why = nullptr;
  EXPECT_EQ(Parse(huge, &why), nullptr);
  EXPECT_STREQ(why, "too large");
}

TEST_F(PropertyLists, CreateFromXmlDataCountsAsOneCreationAndReportsWhy) {
  const std::string xml = "<plist><array><string>a</string></array></plist>";
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const uint8_t *>(xml.data()), xml.size());
  MPFailCreationAt(1);
  EXPECT_EQ(CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, nullptr), nullptr);
  CFPropertyListRef p = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, nullptr);
  ASSERT_NE(p, nullptr);
  CFRelease(p);
  CFRelease(data);

  const std::string bad = "<plist><array>";
  CFDataRef badData = CFDataCreate(nullptr, reinterpret_cast<const uint8_t *>(bad.data()), bad.size());
  CFStringRef why = nullptr;
  EXPECT_EQ(CFPropertyListCreateFromXMLData(nullptr, badData, kCFPropertyListImmutable, &why), nullptr);
  ASSERT_NE(why, nullptr);
  CFRelease(why);
  CFRelease(badData);
}

TEST_F(PropertyLists, FilesAreReadUnderTheSystemRoot) {
  MPSetSystemRoot(PLATFORM_FIXTURES "/root");
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, CFSTR("/var/db/SystemConfiguration/preferences.xml"),
                                               kCFURLPOSIXPathStyle, false);
  CFDataRef data = nullptr;
  int32_t err = 1;
  ASSERT_TRUE(CFURLCreateDataAndPropertiesFromResource(nullptr, url, &data, nullptr, nullptr, &err));
  EXPECT_EQ(err, 0);
  CFPropertyListRef p = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, nullptr);
  ASSERT_NE(p, nullptr);
  auto outer =
      static_cast<CFDictionaryRef>(CFDictionaryGetValue(static_cast<CFDictionaryRef>(p), CFSTR("System")));
  auto inner = static_cast<CFDictionaryRef>(CFDictionaryGetValue(outer, CFSTR("System")));
  EXPECT_EQ(Utf8(CFDictionaryGetValue(inner, CFSTR("ComputerName"))), "Fixture Mac");
  CFRelease(p);
  CFRelease(data);

  MPSetSystemRoot("/nonexistent-root");
  data = nullptr;
  EXPECT_FALSE(CFURLCreateDataAndPropertiesFromResource(nullptr, url, &data, nullptr, nullptr, &err));
  EXPECT_EQ(data, nullptr);
  EXPECT_NE(err, 0);
  CFRelease(url);
}

}  // namespace
