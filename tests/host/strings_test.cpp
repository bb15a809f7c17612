#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host_test_util.h"

namespace host_test {

std::string Utf16Bytes(std::u16string_view units) {
  return std::string(reinterpret_cast<const char *>(units.data()), units.size() * 2);
}

REALstring Make(std::string_view utf8, uint32_t encoding) {
  if (encoding != kREALEncodingUTF16) return host::NewString(utf8, encoding);
  std::u16string units;
  host::StringRef tmp(host::NewUtf8String(utf8));
  for (char32_t c : host::ToCodePoints(tmp.Get())) {
    if (c >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
  }
  return host::NewString(Utf16Bytes(units), kREALEncodingUTF16);
}

namespace {

class StringsTest : public LedgerTest {};

TEST_F(StringsTest, BuildStringLaysOutLengthByteAndText) {
  auto build = Entry<REALBuildStringProc>("REALBuildString");
  std::string text(300, 'x');
  host::StringRef s(build(text.data(), 300));
  ASSERT_NE(s.Get(), nullptr);
  EXPECT_EQ(s.Get()->length, 300u);
  EXPECT_EQ(s.Get()->buffer[0], 300 % 256);
  EXPECT_EQ(std::memcmp(s.Get()->buffer + 1, text.data(), 300), 0);
  EXPECT_EQ(host::Encoding(s.Get()), kREALEncodingNone);

  // With no bytes: room for the count after the length byte, for the caller to fill.
  host::StringRef room(build(nullptr, 10));
  ASSERT_NE(room.Get(), nullptr);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(room.Get()->buffer[i], 0);
  std::memcpy(room.Get()->buffer + 1, "ab", 2);
  room.Get()->length = 2;
  EXPECT_EQ(host::ToUtf8(room.Get()), "ab");

  // A negative count is none: an empty string, with bytes or without.
  for (const char *bytes : {static_cast<const char *>(nullptr), "ab"}) {
    host::StringRef empty(build(bytes, -3));
    ASSERT_NE(empty.Get(), nullptr);
    EXPECT_EQ(empty.Get()->length, 0u);
    EXPECT_EQ(empty.Get()->buffer[0], 0);
    EXPECT_EQ(empty.Get()->buffer[1], 0);
  }
}

// Plug-ins may read a host string's text as a C string, so the NUL after it is written even
// where a reused block still holds longer text. No ledger here: it would keep blocks aside.
TEST(StringsReuse, EveryMadeStringEndsInANul) {
  host::ResetTestFacilities();
  auto build = Entry<REALBuildStringProc>("REALBuildString");
  auto add = Entry<REALAddStringProc>("RuntimeAddString");
  host::StringRef abc(host::NewString("abc", kREALEncodingASCII)),
      d(host::NewString("d", kREALEncodingASCII));
  host::StringRef zero(host::NewString("0", kREALEncodingASCII));
  const std::pair<const char *, std::function<REALstring()>> makers[] = {
      {"NewString", [] { return host::NewString("ab", kREALEncodingASCII); }},
      {"REALBuildString", [&] { return build("ab", 2); }},
      {"REALBuildString without bytes", [&] { return build(nullptr, 3); }},
      {"RuntimeAddString", [&] { return add(abc.Get(), d.Get()); }},
      {"Mid", [&] { return Mid()(abc.Get(), 2, 1); }},
      {"Right", [&] { return Right()(abc.Get(), 2); }},
      {"Format", [&] { return Format()(7, zero.Get()); }},
  };
  for (const auto &[name, make] : makers) {
    for (int round = 0; round < 2; ++round) {  // the second round meets a block the first dirtied
      std::vector<REALstring> dirty;
      dirty.reserve(8);
      for (int i = 0; i < 8; ++i) dirty.push_back(host::NewString(std::string(40, 'x'), kREALEncodingASCII));
      for (REALstring s : dirty) host::UnlockString(s);
      host::StringRef s(make());
      ASSERT_NE(s.Get(), nullptr) << name;
      EXPECT_EQ(s.Get()->buffer[s.Get()->length + 1], 0) << name;
      EXPECT_EQ(s.Get()->buffer[0], s.Get()->length) << name;
      if (std::string_view(name).ends_with(
              "without bytes")) {  // room to fill in: zeroed, not the last text's
        EXPECT_EQ(std::string_view(reinterpret_cast<const char *>(s.Get()->buffer + 1), 3),
                  std::string(3, '\0'));
      }
    }
  }
}

TEST_F(StringsTest, ReferencesCountUpAndDownAndNilIsHarmless) {
  auto lock = Entry<REALLockStringProc>("REALLockString");
  auto unlock = Entry<REALUnlockStringProc>("REALUnlockString");
  REALstring s = host::NewUtf8String("abc");
  long live = host::LiveStringCount();
  lock(s);
  EXPECT_EQ(host::RefCount(s), 2);
  unlock(s);
  EXPECT_EQ(host::RefCount(s), 1);
  unlock(s);
  EXPECT_EQ(host::LiveStringCount(), live - 1);
  lock(nullptr);
  unlock(nullptr);
  EXPECT_EQ(host::RefCount(nullptr), 0);
}

TEST_F(StringsTest, DecodesEachEncoding) {
  const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    std::string bytes;
    uint32_t encoding;
    std::string utf8;
    int32_t characters;
  } cases[] = {
      {"plain", kREALEncodingASCII, "plain", 5},
      {"caf\xC3\xA9", kREALEncodingUTF8, "caf\xC3\xA9", 4},
      {"caf\xC3\xA9", kREALEncodingNone, "caf\xC3\xA9", 4},  // untagged valid UTF-8 stays UTF-8
      {"caf\xE9", kREALEncodingNone, "caf\xC3\xA9", 4},      // otherwise Latin-1
      // Bad bytes of text tagged UTF-8 are each one replacement character, never Latin-1:
      // a lead byte before ASCII, overlong forms, surrogates, code points past U+10FFFF.
      {"\xC3\x28", kREALEncodingUTF8, kBad + "(", 2},
      {"\xE0\x80\xAF", kREALEncodingUTF8, kBad + kBad + kBad, 3},
      {"\xC0\xAF", kREALEncodingUTF8, kBad + kBad, 2},
      {"\xC1\xBF", kREALEncodingUTF8, kBad + kBad, 2},
      {"\xED\xA0\x80", kREALEncodingUTF8, kBad + kBad + kBad, 3},
      {"\xF4\x90\x80\x80", kREALEncodingUTF8, kBad + kBad + kBad + kBad, 4},
      {"\xF4\x8F\xBF\xBF", kREALEncodingUTF8, "\xF4\x8F\xBF\xBF", 1},  // U+10FFFF itself
      {"\xE0\x80\xAF", kREALEncodingNone, "\xC3\xA0\xC2\x80\xC2\xAF", 3},
      {Utf16Bytes(u"A\u00e9\U0001F600"), kREALEncodingUTF16, "A\xC3\xA9\xF0\x9F\x98\x80", 3},
      // A high surrogate before a unit that is no low one is a character of its own, which
      // UTF-8 cannot carry: U+FFFD stands for it there.
      {Utf16Bytes(u"\xD83D\uFF0C"), kREALEncodingUTF16, kBad + "\xEF\xBC\x8C", 2},
      {std::string("A\0B", 3), kREALEncodingUTF16, "A", 1},  // an odd last byte is no character
  };
  for (const Case &c : cases) {
    host::StringRef s(host::NewString(c.bytes, c.encoding));
    EXPECT_EQ(host::ToUtf8(s.Get()), c.utf8) << c.bytes;
    EXPECT_EQ(Len()(s.Get()), c.characters) << c.bytes;
  }
  EXPECT_EQ(host::ToUtf8(nullptr), "");
}

// A plug-in may write a string's bytes and length word itself; what was known of the old text
// (its characters, where one was last looked up) must not carry over to the new one.
TEST_F(StringsTest, TextRewrittenInPlaceIsReadAfresh) {
  auto build = Entry<REALBuildStringProc>("REALBuildString");
  host::StringRef s(build(nullptr, 16));
  host::SetEncoding(s.Get(), kREALEncodingUTF8);
  const std::string before = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", after = "aaaa\xC3\xA9";
  std::memcpy(s.Get()->buffer + 1, before.data(), before.size());
  s.Get()->length = static_cast<uint32_t>(before.size());
  host::StringRef last(Mid()(s.Get(), 4, 1));  // looks up the fourth character
  EXPECT_EQ(host::ToUtf8(last.Get()), "\xC3\xA9");
  std::memcpy(s.Get()->buffer + 1, after.data(), after.size());
  s.Get()->length = static_cast<uint32_t>(after.size());
  EXPECT_EQ(Len()(s.Get()), 5);
  host::StringRef fifth(Mid()(s.Get(), 5, 1));
  EXPECT_EQ(host::ToUtf8(fifth.Get()), "\xC3\xA9");
  host::StringRef fourth(Mid()(s.Get(), 4, 1));
  EXPECT_EQ(host::ToUtf8(fourth.Get()), "a");
}

TEST_F(StringsTest, SetEncodingRetagsAndRereads) {
  auto setEncoding = Entry<REALSetStringEncodingProc>("REALSetStringEncoding");
  host::StringRef s(host::NewString(Utf16Bytes(u"hi"), kREALEncodingNone));
  auto len = Len();
  EXPECT_EQ(len(s.Get()), 4);  // four untagged bytes
  setEncoding(s.Get(), kREALEncodingUTF16);
  EXPECT_EQ(host::Encoding(s.Get()), kREALEncodingUTF16);
  EXPECT_EQ(len(s.Get()), 2);
  EXPECT_EQ(host::ToUtf8(s.Get()), "hi");
  setEncoding(nullptr, kREALEncodingUTF16);  // harmless
}

TEST_F(StringsTest, AddStringConvertsWhereEncodingsMeet) {
  auto add = Entry<REALAddStringProc>("RuntimeAddString");
  struct Case {
    const char *a;
    uint32_t ea;
    const char *b;
    uint32_t eb;
    uint32_t encoding;  // of the result
  } cases[] = {
      {"ab", kREALEncodingASCII, "cd", kREALEncodingASCII, kREALEncodingASCII},
      {"$", kREALEncodingASCII, "\xE2\x82\xAC", kREALEncodingUTF16, kREALEncodingUTF16},
      {"\xE2\x82\xAC", kREALEncodingUTF16, "12", kREALEncodingASCII, kREALEncodingUTF16},
      {"12", kREALEncodingASCII, "\xC3\xA9", kREALEncodingUTF8, kREALEncodingUTF8},
      {"\xC3\xA9", kREALEncodingUTF8, "\xF0\x9F\x98\x80", kREALEncodingUTF16, kREALEncodingUTF16},
      {"caf\xC3\xA9", kREALEncodingNone, "!", kREALEncodingUTF16, kREALEncodingUTF16},
      {"x", kREALEncodingNone, "y", kREALEncodingASCII, kREALEncodingNone},
      {"y", kREALEncodingASCII, "x", kREALEncodingNone, kREALEncodingNone},
      {"\xF0\x9F\x98\x80", kREALEncodingUTF8, "x", kREALEncodingUTF16, kREALEncodingUTF16},
  };
  for (const Case &c : cases) {
    host::StringRef a(Make(c.a, c.ea)), b(Make(c.b, c.eb));
    host::StringRef sum(add(a.Get(), b.Get()));
    EXPECT_EQ(host::ToUtf8(sum.Get()), std::string(c.a) + c.b);
    EXPECT_EQ(host::Encoding(sum.Get()), c.encoding) << c.a << " + " << c.b;
    EXPECT_EQ(host::RefCount(a.Get()), 1);  // operands untouched
    EXPECT_EQ(host::RefCount(b.Get()), 1);
  }
  host::StringRef a(Make("left", kREALEncodingUTF16));
  host::StringRef withNil(add(a.Get(), nullptr)), nilFirst(add(nullptr, a.Get())),
      both(add(nullptr, nullptr));
  EXPECT_NE(withNil.Get(), a.Get());  // a new string, not the operand
  EXPECT_EQ(host::ToUtf8(withNil.Get()), "left");
  EXPECT_EQ(host::ToUtf8(nilFirst.Get()), "left");
  EXPECT_EQ(host::Encoding(nilFirst.Get()), kREALEncodingUTF16);
  EXPECT_EQ(host::ToUtf8(both.Get()), "");
}

TEST_F(StringsTest, CompareAnswersZeroForEqualTextAcrossEncodings) {
  auto compare = Entry<REALCompareStringProc>("RuntimeStringCompare");
  struct Case {
    const char *a;
    uint32_t ea;
    const char *b;
    uint32_t eb;
    int sign;
  } cases[] = {
      {"$", kREALEncodingUTF16, "$", kREALEncodingASCII, 0},
      {"caf\xC3\xA9", kREALEncodingUTF8, "caf\xC3\xA9", kREALEncodingUTF16, 0},
      {"ABC", kREALEncodingASCII, "abc", kREALEncodingUTF8, 0},  // the language ignores case
      {"XYZ", kREALEncodingUTF16, "xyz", kREALEncodingASCII, 0},
      {"", kREALEncodingASCII, nullptr, 0, 0},
      {"a", kREALEncodingASCII, "b", kREALEncodingASCII, -1},
      {"ab", kREALEncodingUTF16, "a", kREALEncodingASCII, 1},
      {"#", kREALEncodingASCII, "0", kREALEncodingASCII, -1},
  };
  for (const Case &c : cases) {
    host::StringRef a(Make(c.a, c.ea)), b(c.b ? Make(c.b, c.eb) : nullptr);
    int r = compare(a.Get(), b.Get());
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << (c.b ? c.b : "nil");
  }
  EXPECT_EQ(compare(nullptr, nullptr), 0);
}

}  // namespace
}  // namespace host_test
