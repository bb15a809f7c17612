// Strings: UTF-16 storage, conversions in and out, and the fit rule of CFStringGetCString.
#include <cstring>

#include "platform_test_support.h"

namespace {

class CFStrings : public PlatformTest {};

TEST_F(CFStrings, TextIsHeldAsUtf16WithNonBmpAsTwoUnits) {
  CFStringRef s = CFStringCreateWithCString(nullptr, "A\xC3\xA9\xF0\x9F\x98\x80", kCFStringEncodingUTF8);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(CFStringGetLength(s), 4);
  EXPECT_EQ(Units(s), (std::u16string{u'A', u'\u00E9', 0xD83D, 0xDE00}));
  EXPECT_EQ(Utf8(s), "A\xC3\xA9\xF0\x9F\x98\x80");
  CFRelease(s);
}

TEST_F(CFStrings, Utf16OutNeedsRoomForTheTextAndATwoByteTerminator) {
  const UniChar units[] = {0x0041, 0xD83D, 0xDE00};
  CFStringRef s = CFStringCreateWithCharacters(nullptr, units, 3);
  struct Case {
    CFIndex size;
    bool fits;
  } cases[] = {{8, true}, {9, true}, {7, false}, {6, false}, {1, false}, {0, false}};
  for (const Case &c : cases) {
    char buf[16];
    std::memset(buf, 0x55, sizeof buf);
    // Odd address on purpose: the plug-in writes after a length byte.
    EXPECT_EQ(CFStringGetCString(s, buf + 1, c.size, kCFStringEncodingUnicode), c.fits) << c.size;
    if (c.fits) {
      EXPECT_EQ(std::memcmp(buf + 1, units, 6), 0);
      EXPECT_EQ(buf[7], 0);
      EXPECT_EQ(buf[8], 0);
      EXPECT_EQ(buf[9], 0x55) << "wrote past the terminator";
    }
  }
  CFRelease(s);
}

TEST_F(CFStrings, ByteEncodingsConvertOrRefuse) {
  struct Case {
    const char *name;
    const char *bytes;
    CFStringEncoding encoding;
    std::u16string expected;  // empty: creation refused
  } cases[] = {
      {"ascii", "plain", kCFStringEncodingASCII, u"plain"},
      {"ascii refuses high bytes", "\xE9", kCFStringEncodingASCII, u""},
      {"latin-1", "caf\xE9", kCFStringEncodingISOLatin1, u"caf\u00E9"},
      {"windows euro", "\x80", kCFStringEncodingWindowsLatin1, u"\u20AC"},
      {"windows hole", "\x81", kCFStringEncodingWindowsLatin1, u""},
      {"mac roman", "\x80\xDB\xF0", kCFStringEncodingMacRoman, u"\u00C4\u20AC\uF8FF"},
      {"utf-8 overlong", "\xC0\xAF", kCFStringEncodingUTF8, u""},
      {"utf-8 surrogate", "\xED\xA0\x80", kCFStringEncodingUTF8, u""},
      {"utf-8 truncated", "\xE2\x82", kCFStringEncodingUTF8, u""},
      {"utf-8 beyond U+10FFFF", "\xF4\x90\x80\x80", kCFStringEncodingUTF8, u""},
  };
  for (const Case &c : cases) {
    CFStringRef s = CFStringCreateWithCString(nullptr, c.bytes, c.encoding);
    if (c.expected.empty()) {
      EXPECT_EQ(s, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_EQ(Units(s), c.expected) << c.name;
    char back[16];
    ASSERT_TRUE(CFStringGetCString(s, back, sizeof back, c.encoding)) << c.name;
    EXPECT_STREQ(back, c.bytes) << c.name;
    CFRelease(s);
  }
}

TEST_F(CFStrings, OutputFailsWhereTheTextHasNoFormOrNoRoom) {
  const UniChar lone[] = {0x0061, 0xD800};
  CFStringRef s = CFStringCreateWithCharacters(nullptr, lone, 2);
  char buf[16];
  EXPECT_FALSE(CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8));  // unpaired surrogate
  EXPECT_TRUE(CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUnicode));
  CFRelease(s);
  CFStringRef e = CFStringCreateWithCString(nullptr, "\xE2\x82\xAC", kCFStringEncodingUTF8);
  EXPECT_FALSE(CFStringGetCString(e, buf, sizeof buf, kCFStringEncodingISOLatin1));
  EXPECT_FALSE(CFStringGetCString(e, buf, 3, kCFStringEncodingUTF8));  // three bytes and no room for NUL
  EXPECT_TRUE(CFStringGetCString(e, buf, 4, kCFStringEncodingUTF8));
  MPSetStringConversionFails(1);
  EXPECT_FALSE(CFStringGetCString(e, buf, sizeof buf, kCFStringEncodingUTF8));
  MPSetStringConversionFails(0);
  EXPECT_TRUE(CFStringGetCString(e, buf, sizeof buf, kCFStringEncodingUTF8));
  EXPECT_FALSE(CFStringGetCString(nullptr, buf, sizeof buf, kCFStringEncodingUTF8));
  CFRelease(e);
}

TEST_F(CFStrings, BytesPascalAndEmptyForms) {
  const uint8_t be[] = {0x00, 0x41, 0x00, 0x42};
  CFStringRef ext = CFStringCreateWithBytes(nullptr, be, 4, kCFStringEncodingUTF16, true);
  EXPECT_EQ(Units(ext), u"AB");  // external form without a mark is big-endian
  const uint8_t bom[] = {0xFF, 0xFE, 0x41, 0x00};
  CFStringRef marked = CFStringCreateWithBytes(nullptr, bom, 4, kCFStringEncodingUTF16, false);
  EXPECT_EQ(Units(marked), u"A");
  EXPECT_EQ(CFStringCreateWithBytes(nullptr, be, 3, kCFStringEncodingUTF16, false), nullptr);
  const unsigned char pascal[] = {3, 'a', 'b', 'c', 'd'};
  CFStringRef p = CFStringCreateWithPascalString(nullptr, pascal, kCFStringEncodingMacRoman);
  EXPECT_EQ(Units(p), u"abc");
  CFStringRef empty = CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(CFStringGetLength(empty), 0);
  char buf[2];
  EXPECT_TRUE(CFStringGetCString(empty, buf, 2, kCFStringEncodingUnicode));
  EXPECT_FALSE(CFStringGetCString(empty, buf, 1, kCFStringEncodingUnicode));
  for (CFStringRef s : {ext, marked, p, empty}) CFRelease(s);
}

TEST_F(CFStrings, ConstantStringsAreInternedAndEqualToMadeOnes) {
  CFStringRef made = CFStringCreateWithCString(nullptr, "locale:uses metric", kCFStringEncodingUTF8);
  EXPECT_TRUE(CFEqual(made, kCFLocaleUsesMetricSystem));
  EXPECT_EQ(CFSTR("locale:uses metric"), kCFLocaleUsesMetricSystem);
  EXPECT_EQ(CFHash(made), CFHash(kCFLocaleUsesMetricSystem));
  CFRelease(made);
}

}  // namespace
