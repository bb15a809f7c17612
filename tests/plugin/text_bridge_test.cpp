// Platform strings to host strings: UTF-16 in native order, length word 2n, length byte its
// low eight bits, encoding 256 on success and failure, the input untouched.
#include <MacPlatform/Settings.h>
#include <dlfcn.h>
#include <host/test_facilities.h>

#include <climits>
#include <cstring>

#include "TextBridge.h"
#include "static_plugin.h"

namespace {

std::u16string Repeat(char16_t unit, size_t n) {
  return std::u16string(n, unit);
}

// A string of a gigabyte or more costs that much memory, so one short string is made to
// claim a length of the test's choosing; every other string answers its own.
CFStringRef gClaimant = nullptr;
CFIndex gClaimedLength = 0;

}  // namespace

extern "C" CFIndex CFStringGetLength(CFStringRef s) {
  using Proc = CFIndex (*)(CFStringRef);
  static const Proc platform = reinterpret_cast<Proc>(dlsym(RTLD_NEXT, "CFStringGetLength"));
  if (s && s == gClaimant) return gClaimedLength;
  return platform(s);
}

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

// The host's byte count is a signed 32-bit number, and the text needs twice its units and two
// bytes more: at (2^31 - 2) / 2 units the host is still asked; one unit more, or so many that
// 2n itself wraps, and nil comes back with no host string to convert into.
TEST_F(StaticPluginTest, TextTooLongForAHostStringGivesNilWithoutABuffer) {
  struct Case {
    CFIndex units;
    bool hostAsked;
  };
  const CFIndex longest = (INT32_MAX - 2) / 2;
  const Case cases[] = {
      {longest, true},           {longest + 1, false},         {CFIndex{1} << 30, false}, {INT32_MAX, false},
      {CFIndex{1} << 31, false}, {CFIndex{UINT32_MAX}, false}, {LONG_MAX / 2 + 1, false}, {LONG_MAX, false},
  };
  CFStringRef input = MakeString(u"short");
  CFIndex retainsBefore = CFGetRetainCount(input);
  gClaimant = input;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.units);
    gClaimedLength = c.units;
    host::ClearCallLog();
    host::EnableCallLog(true);
    // Where the host is asked, it answers nil rather than find two gigabytes.
    host::FailStringAllocationAt(1);
    EXPECT_EQ(CFStringToREALString(input), nullptr);
    host::FailStringAllocationAt(0);
    std::vector<std::string> expected;
    if (c.hostAsked) expected.push_back("call REALBuildString");
    EXPECT_EQ(plugin_test::LogEntries("call "), expected);
  }
  gClaimant = nullptr;
  EXPECT_EQ(CFGetRetainCount(input), retainsBefore);
  CFRelease(input);
}
