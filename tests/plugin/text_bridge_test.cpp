// Platform strings to host strings: UTF-16 in native order, length word 2n, length byte its
// low eight bits, encoding 256 on success and failure, the input untouched.
#include <MacPlatform/Settings.h>
#include <host/test_facilities.h>

#include <cstring>

#include "TextBridge.h"
#include "static_plugin.h"

namespace {

std::u16string Repeat(char16_t unit, size_t n) {
  return std::u16string(n, unit);
}

}  // namespace

TEST_F(StaticPluginTest, ConvertsToNativeUtf16WithLengthFields) {
  struct Case {
    const char *what;
    std::u16string text;
    uint32_t lengthWord;
    unsigned char lengthByte;
  };
  const Case cases[] = {
      {"the letter A", u"A", 2, 2},
      {"200 units", Repeat(u'b', 200), 400, 144},
      {"128 units", Repeat(u'c', 128), 256, 0},
      {"127 units", Repeat(u'd', 127), 254, 254},
      {"outside the BMP", u"\U0001F600", 4, 4},
      {"mixed", u"Mo\u00E9\u20AC", 8, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CFStringRef input = MakeString(c.text);
    CFIndex retainsBefore = CFGetRetainCount(input);
    REALstring s = CFStringToREALString(input);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, c.lengthWord);
    EXPECT_EQ(s->buffer[0], c.lengthByte);
    EXPECT_EQ(std::memcmp(s->buffer + 1, c.text.data(), c.lengthWord), 0) << "native-order UTF-16";
    EXPECT_EQ(host::Encoding(s), static_cast<uint32_t>(kREALEncodingUTF16));
    EXPECT_EQ(CFGetRetainCount(input), retainsBefore);
    host::UnlockString(s);
    CFRelease(input);
  }
}

TEST_F(StaticPluginTest, BuildsOneStringOfTwiceTheUnitsPlusTwoWithNoBytesCopied) {
  CFStringRef input = MakeString(u"Hello");
  host::EnableCallLog(true);
  long allocations = host::StringAllocationCount();
  REALstring s = CFStringToREALString(input);
  EXPECT_EQ(host::StringAllocationCount() - allocations, 1);
  EXPECT_EQ(plugin_test::LogEntries("call "),
            (std::vector<std::string>{"call REALBuildString", "call REALSetStringEncoding"}));
  EXPECT_EQ(host::ToUtf8(s), "Hello");
  host::UnlockString(s);
  CFRelease(input);
}

TEST_F(StaticPluginTest, NullAndEmptyGiveNilWithoutAHostString) {
  CFStringRef empty = MakeString(u"");
  long allocations = host::StringAllocationCount();
  EXPECT_EQ(CFStringToREALString(nullptr), nullptr);
  EXPECT_EQ(CFStringToREALString(empty), nullptr);
  EXPECT_EQ(CFStringToREALString(CFSTR("")), nullptr);
  EXPECT_EQ(host::StringAllocationCount(), allocations);
  CFRelease(empty);
}

TEST_F(StaticPluginTest, FailedConversionGivesAnEmptyStringThatStillCarriesTheEncoding) {
  CFStringRef input = MakeString(u"text");
  CFIndex retainsBefore = CFGetRetainCount(input);
  MPSetStringConversionFails(1);
  REALstring s = CFStringToREALString(input);
  MPSetStringConversionFails(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->length, 0u);
  EXPECT_EQ(s->buffer[0], 0);
  EXPECT_EQ(host::Encoding(s), static_cast<uint32_t>(kREALEncodingUTF16));
  EXPECT_EQ(CFGetRetainCount(input), retainsBefore);
  host::UnlockString(s);
  CFRelease(input);
}

TEST_F(StaticPluginTest, HostGivingNoStringGivesNil) {
  CFStringRef input = MakeString(u"text");
  host::FailStringAllocationAt(1);
  host::EnableCallLog(true);
  EXPECT_EQ(CFStringToREALString(input), nullptr);
  EXPECT_TRUE(plugin_test::LogEntries("call REALSetStringEncoding").empty());
  CFRelease(input);
}
