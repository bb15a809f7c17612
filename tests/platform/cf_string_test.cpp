// Strings: UTF-16 storage, conversions in and out, and the fit rule of CFStringGetCString.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform_test_support.h"

namespace {

// These tests send text into strings by each creation call and read it back as UTF-16 units or as
// bytes in a chosen encoding. Text that is ill-formed for its encoding is refused with a null
// string, and output that has no form or no room is refused with false. Much of the work is at the
// edges of buffers: a fill of 0x55 around the target shows how far a call wrote. Most cases sit in
// tables, where an empty expected text stands for a refusal.
class CFStrings : public PlatformTest {};

TEST_F(CFStrings, TextIsHeldAsUtf16WithNonBmpAsTwoUnits) {
  // Seven bytes make three characters and four units: U+1F600 lies above U+FFFF, so it is split
  // into 0xD83D and 0xDE00.
  CFStringRef s = CFStringCreateWithCString(nullptr, "A\xC3\xA9\xF0\x9F\x98\x80", kCFStringEncodingUTF8);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(CFStringGetLength(s), 4);
  EXPECT_EQ(Units(s), (std::u16string{u'A', u'\u00E9', 0xD83D, 0xDE00}));
  EXPECT_EQ(Utf8(s), "A\xC3\xA9\xF0\x9F\x98\x80");
  CFRelease(s);
}

TEST_F(CFStrings, Utf16OutNeedsRoomForTheTextAndATwoByteTerminator) {
  // Three units take 6 bytes and the terminator 2, so 8 is the smallest size that fits. At 7 the
  // text alone would fit, but the call still fails.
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
      // Starting from buf + 1, the text fills bytes 1 to 6 and the terminator 7 and 8, so byte 9
      // must keep its fill even when the stated size is 9.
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
    // Because empty means refused, a truly empty string cannot be a row here. It has its own check
    // in BytesPascalAndEmptyForms.
    if (c.expected.empty()) {
      EXPECT_EQ(s, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_EQ(Units(s), c.expected) << c.name;
    // Read back in the encoding it came from: byte 0x80 is the euro sign in one table and U+00C4
    // in another, and each must return to the same byte.
    char back[16];
    ASSERT_TRUE(CFStringGetCString(s, back, sizeof back, c.encoding)) << c.name;
    EXPECT_STREQ(back, c.bytes) << c.name;
    CFRelease(s);
  }
}

TEST_F(CFStrings, OutputFailsWhereTheTextHasNoFormOrNoRoom) {
  // A high surrogate with no partner can be stored and copied out as UTF-16, but it has no UTF-8
  // form.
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
  // Forces a failure where text, encoding and room are all in order. The same call succeeds once
  // the switch is off.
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
  // The mark FF FE says little-endian and is not kept: four bytes in, one unit out.
  const uint8_t bom[] = {0xFF, 0xFE, 0x41, 0x00};
  CFStringRef marked = CFStringCreateWithBytes(nullptr, bom, 4, kCFStringEncodingUTF16, false);
  EXPECT_EQ(Units(marked), u"A");
  // Three bytes are one and a half units, so the whole input is refused, not cut to one unit.
  EXPECT_EQ(CFStringCreateWithBytes(nullptr, be, 3, kCFStringEncodingUTF16, false), nullptr);
  // The length byte says 3, so the d behind it must not be read.
  const unsigned char pascal[] = {3, 'a', 'b', 'c', 'd'};
  CFStringRef p = CFStringCreateWithPascalString(nullptr, pascal, kCFStringEncodingMacRoman);
  EXPECT_EQ(Units(p), u"abc");
  CFStringRef empty = CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(CFStringGetLength(empty), 0);
  char buf[2];
  // Even an empty text needs its two-byte terminator, so 2 is enough and 1 is not.
  EXPECT_TRUE(CFStringGetCString(empty, buf, 2, kCFStringEncodingUnicode));
  EXPECT_FALSE(CFStringGetCString(empty, buf, 1, kCFStringEncodingUnicode));
  for (CFStringRef s : {ext, marked, p, empty}) CFRelease(s);
}

// Counts whose byte or unit count would overflow, or pass what a string holds, are refused
// before anything is read or allocated: no short buffer, no abort.
TEST_F(CFStrings, LengthsBeyondWhatAStringHoldsAreRefusedUnread) {
  const UniChar units[] = {'a', 'b'};
  const uint8_t bytes[] = {'a', 'b'};
  // Widened before adding, since INT32_MAX + 1 would overflow an int.
  const CFIndex tooLong = static_cast<CFIndex>(INT32_MAX) + 1;
  // The second count is 2 to the power 62, which doubled to bytes no longer fits a signed long.
  // The arrays hold two elements, so a call that trusted any of these counts would read far past
  // them.
  for (CFIndex count : {tooLong, LONG_MAX / 2 + 1, LONG_MAX}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(CFStringCreateWithCharacters(nullptr, units, count), nullptr);
    for (CFStringEncoding e : {kCFStringEncodingUTF8, kCFStringEncodingUTF16, kCFStringEncodingISOLatin1,
                               kCFStringEncodingMacRoman})
      EXPECT_EQ(CFStringCreateWithBytes(nullptr, bytes, count, e, false), nullptr) << e;
  }
  // Tables of references whose size in bytes overflows.
  for (CFIndex count : {LONG_MAX / 8 + 1, LONG_MAX / 2 + 1, LONG_MAX}) {
    // One element stands behind each huge count. LONG_MAX / 8 + 1 is 2 to the power 60, and times
    // 8 bytes a reference it overflows.
    const void *values[] = {kCFBooleanTrue};
    EXPECT_EQ(CFArrayCreate(nullptr, values, count, &kCFTypeArrayCallBacks), nullptr) << count;
    EXPECT_EQ(CFDictionaryCreate(nullptr, values, values, count, &kCFTypeDictionaryKeyCallBacks,
                                 &kCFTypeDictionaryValueCallBacks),
              nullptr)
        << count;
  }

  CFStringRef s = CFStringCreateWithCharacters(nullptr, units, 2);
  UniChar out[2] = {'x', 'x'};
  // Ranges whose end overflows when location and length are added, or which start before the text.
  // None may copy anything, so the first unit keeps its x.
  for (CFRange r :
       {CFRange{1, LONG_MAX}, CFRange{LONG_MAX, 1}, CFRange{LONG_MAX, LONG_MAX}, CFRange{-1, 2}}) {
    CFStringGetCharacters(s, r, out);
    EXPECT_EQ(out[0], 'x') << r.location << " " << r.length;
  }
  // A buffer said to be larger than any string is still written only as far as the text goes.
  char buf[8];
  std::memset(buf, 0x55, sizeof buf);
  EXPECT_TRUE(CFStringGetCString(s, buf, LONG_MAX, kCFStringEncodingUTF8));
  EXPECT_STREQ(buf, "ab");
  // The text and its NUL take bytes 0 to 2, so byte 3 is the first that must be untouched.
  EXPECT_EQ(buf[3], 0x55);
  EXPECT_TRUE(CFStringGetCString(s, buf, LONG_MAX, kCFStringEncodingUnicode));
  // In UTF-16 the same text takes 4 bytes and the terminator 2, which moves the first untouched
  // byte to 6.
  EXPECT_EQ(buf[6], 0x55);
  CFRelease(s);
}

// The UTF-16 copy takes a different path by size (three overlapping words for 3 to 11 units, a
// library copy otherwise): at each length the text and its terminator land, and not one byte beyond.
TEST_F(CFStrings, Utf16OutCopiesEveryLengthExactly) {
  // From 0 to 40 the loop crosses both switches of path, between 2 and 3 units and between 11 and
  // 12.
  for (CFIndex n = 0; n <= 40; ++n) {
    std::vector<UniChar> units(static_cast<size_t>(n));
    // Both bytes of unit i equal i + 1, at most 40, so no text byte looks like the terminator or
    // the 0x55 fill, and a unit copied to the wrong place shows.
    for (CFIndex i = 0; i < n; ++i) units[static_cast<size_t>(i)] = static_cast<UniChar>(0x0101 * (i + 1));
    CFStringRef s = CFStringCreateWithCharacters(nullptr, units.data(), n);
    // One guard byte in front, 2n of text, 2 of terminator and 5 guards behind. The front guard
    // also puts the target at an odd address.
    std::vector<char> buf(static_cast<size_t>(2 * n + 8), 0x55);
    ASSERT_TRUE(CFStringGetCString(s, buf.data() + 1, 2 * n + 2, kCFStringEncodingUnicode)) << n;
    // With no units the vector's data pointer may be null, which memcmp must not be given even for
    // a length of 0.
    if (n > 0) {
      EXPECT_EQ(std::memcmp(buf.data() + 1, units.data(), static_cast<size_t>(2 * n)), 0) << n;
    }
    EXPECT_EQ(buf[static_cast<size_t>(2 * n + 1)], 0) << n;
    EXPECT_EQ(buf[static_cast<size_t>(2 * n + 2)], 0) << n;
    EXPECT_EQ(buf[0], 0x55) << n;
    EXPECT_EQ(buf[static_cast<size_t>(2 * n + 3)], 0x55) << n << ": wrote past the terminator";
    CFRelease(s);
  }
}

// ICU's converters, held to the rules the hand codec had: every ill-formed form refused, a
// terminator that finds no room fails the whole call, a failed call leaves no text behind.
TEST_F(CFStrings, Utf8InAndOutAtTheEdges) {
  // Bytes and units are string objects, not C strings, so that the row with a NUL inside keeps its
  // full length of three.
  const struct {
    const char *name;
    std::string bytes;
    std::u16string units;  // empty: refused
  } cases[] = {
      {"last of two bytes", "\xDF\xBF", u"\u07FF"},
      {"first of three", "\xE0\xA0\x80", u"\u0800"},
      {"before the surrogates", "\xED\x9F\xBF", u"\uD7FF"},
      {"after the surrogates", "\xEE\x80\x80", u"\uE000"},
      {"a noncharacter", "\xEF\xBF\xBF", u"\uFFFF"},
      {"first of four", "\xF0\x90\x80\x80", u"\U00010000"},
      {"last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"a NUL inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"a mark at the start is dropped",
       "\xEF\xBB\xBF"
       "a",
       u"a"},
      {"overlong two", "\xC1\xBF", u""},
      {"overlong three", "\xE0\x9F\xBF", u""},
      {"overlong four", "\xF0\x8F\xBF\xBF", u""},
      {"a lone continuation", "a\x80", u""},
      {"a lead at the end", "a\xC3", u""},
      {"a lead before ASCII",
       "\xC3"
       "a",
       u""},
      {"F5 and above", "\xF5\x80\x80\x80", u""},
      {"FF", "\xFF", u""},
  };
  for (const auto &c : cases) {
    // Created from a pointer and a length for the same reason: a C string call would stop at the
    // inner NUL.
    CFStringRef s =
        CFStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t *>(c.bytes.data()),
                                static_cast<CFIndex>(c.bytes.size()), kCFStringEncodingUTF8, false);
    if (c.units.empty()) {
      EXPECT_EQ(s, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_EQ(Units(s), c.units) << c.name;
    CFRelease(s);
  }

  CFStringRef pair = CFStringCreateWithCString(nullptr, "\xF0\x9F\x98\x80", kCFStringEncodingUTF8);
  char buf[8];
  // The pair takes four bytes and the NUL a fifth, so sizes 1 to 4 fail and 5 and 6 succeed.
  for (CFIndex size = 1; size <= 6; ++size) {
    std::memset(buf, 0x55, sizeof buf);
    const bool fits = size >= 5;
    EXPECT_EQ(CFStringGetCString(pair, buf, size, kCFStringEncodingUTF8), fits) << size;
    // On failure the first byte is NUL, so a caller that ignores the result reads an empty string.
    // This holds at size 4 too, where the four text bytes alone would have fitted.
    EXPECT_EQ(buf[0], fits ? '\xF0' : '\0') << size;
    // The largest size is 6 and the buffer has 8 bytes, so the byte after the stated size can
    // always be inspected.
    EXPECT_EQ(buf[size], 0x55) << "wrote past the buffer of " << size;
  }
  CFRelease(pair);
}

TEST_F(CFStrings, ConstantStringsAreInternedAndEqualToMadeOnes) {
  CFStringRef made = CFStringCreateWithCString(nullptr, "locale:uses metric", kCFStringEncodingUTF8);
  // Made at run time, this string matches the constant by value. The next check compares pointers,
  // which works for constants because equal texts share one object.
  EXPECT_TRUE(CFEqual(made, kCFLocaleUsesMetricSystem));
  EXPECT_EQ(CFSTR("locale:uses metric"), kCFLocaleUsesMetricSystem);
  // Equal strings need equal hashes, or a hashed lookup with a made key could miss an entry stored
  // under the constant.
  EXPECT_EQ(CFHash(made), CFHash(kCFLocaleUsesMetricSystem));
  CFRelease(made);
}

}  // namespace
