// The host-language functions, over every encoding a string can carry.
#include <gtest/gtest.h>

#include "host_test_util.h"

namespace host_test {
namespace {

// Each text case below runs under these in turn against a single expected result, so a function
// that counted bytes or UTF-16 units instead of characters would fail in at least one of them.
const uint32_t kEncodings[] = {kREALEncodingUTF8, kREALEncodingUTF16, kREALEncodingNone, kREALEncodingASCII};

// Tells whether a text can be tried in an encoding: ASCII holds only bytes below 0x80, so
// "h\xC3\xA9llo" is skipped there and still runs in the other three.
bool Fits(std::string_view utf8, uint32_t encoding) {
  if (encoding != kREALEncodingASCII) return true;
  // The unsigned type matters: with a signed char, 0xC3 would be negative and pass as ASCII.
  for (unsigned char c : utf8)
    if (c >= 0x80) return false;
  return true;
}

// The inherited ledger check runs after each test body, so every string a test makes or gets back
// must be held in a StringRef or unlocked by hand before the body ends.
class FunctionsTest : public LedgerTest {};

const char kSmile[] =
    "a\xF0\x9F\x98\x80"
    "b";  // a, U+1F600 (a surrogate pair in UTF-16), b

TEST_F(FunctionsTest, LenCountsCharacters) {
  struct Case {
    const char *text;
    int32_t length;
  } cases[] = {{"", 0},
               {"hello", 5},
               {"h\xC3\xA9llo", 5},
               {kSmile, 3},
               {"\xE2\x82\xAC"
                "12",
                3},
               {"\xE0\x80\xAF", 3},  // an overlong "/" is three bad bytes, not one character
               {"\xC3\x28", 2}};     // a lead byte before ASCII stands alone
  for (const Case &c : cases) {
    for (uint32_t e : kEncodings) {
      if (!Fits(c.text, e)) continue;
      host::StringRef s(Make(c.text, e));
      EXPECT_EQ(Len()(s.Get()), c.length) << c.text << " in " << e;
    }
  }
  // A null string counts as empty text.
  EXPECT_EQ(Len()(nullptr), 0);
}

// Positions are characters counted from 1. A start of 0 reads as 1, a start past the end gives "",
// and a length beyond the text is cut short: from 4, a length of 99 leaves "lo" of "hello".
TEST_F(FunctionsTest, MidCountsFromOne) {
  struct Case {
    const char *text;
    int32_t start, length;
    const char *result;
  } cases[] = {
      {"hello", 1, 1, "h"},
      {"hello", 2, 3, "ell"},
      {"hello", 5, 1, "o"},
      {"hello", 6, 1, ""},
      {"hello", 4, 99, "lo"},
      {"hello", 2, -1, "ello"},  // negative: to the end
      {"hello", 0, 2, "he"},
      {"hello", 3, 0, ""},
      {"h\xC3\xA9llo", 2, 2, "\xC3\xA9l"},
      {kSmile, 2, 1, "\xF0\x9F\x98\x80"},
      {kSmile, 3, 1, "b"},
  };
  for (const Case &c : cases) {
    for (uint32_t e : kEncodings) {
      if (!Fits(c.text, e)) continue;
      host::StringRef s(Make(c.text, e));
      host::StringRef r(Mid()(s.Get(), c.start, c.length));
      // Even an empty result must be a real string, not null.
      ASSERT_NE(r.Get(), nullptr);
      EXPECT_EQ(host::ToUtf8(r.Get()), c.result)
          << "Mid(" << c.text << ", " << c.start << ", " << c.length << ") in " << e;
      // The piece keeps the encoding of its source, including when it is empty.
      EXPECT_EQ(host::Encoding(r.Get()), e);
    }
  }
  host::StringRef fromNil(Mid()(nullptr, 1, 1));
  EXPECT_EQ(host::ToUtf8(fromNil.Get()), "");
}

// A count of zero or less gives "", and one larger than the text gives all of it. Counts are
// characters: the last one of "h\xC3\xA9" is two bytes in UTF-8.
TEST_F(FunctionsTest, RightTakesTheLastCharacters) {
  struct Case {
    const char *text;
    int32_t count;
    const char *result;
  } cases[] = {{"0.125", 2, "25"},
               {"0.125", 0, ""},
               {"0.125", -3, ""},
               {"0.125", 10, "0.125"},
               {kSmile, 2,
                "\xF0\x9F\x98\x80"
                "b"},
               {"h\xC3\xA9", 1, "\xC3\xA9"}};
  for (const Case &c : cases) {
    for (uint32_t e : kEncodings) {
      if (!Fits(c.text, e)) continue;
      host::StringRef s(Make(c.text, e));
      host::StringRef r(Right()(s.Get(), c.count));
      EXPECT_EQ(host::ToUtf8(r.Get()), c.result) << "Right(" << c.text << ", " << c.count << ") in " << e;
    }
  }
  host::StringRef fromNil(Right()(nullptr, 3));
  EXPECT_EQ(host::ToUtf8(fromNil.Get()), "");
}

// The result is counted from the start of the text, not from where the search began: from 3, "bc"
// in "abcabc" is found at 5. A start of 0 searches from the beginning, letter case is ignored, and
// 0 means not found.
TEST_F(FunctionsTest, InStrFindsCharacterPositions) {
  struct Case {
    int32_t start;
    const char *text, *find;
    int32_t at;
  } cases[] = {
      {0, "$#,##0.00", "$", 1}, {0, "#,##0.00 $", "$", 10},
      {0, "#,##0.00", "0", 5},  {0, "abc", "x", 0},
      {1, "abcabc", "bc", 2},   {3, "abcabc", "bc", 5},
      {7, "abc", "a", 0},       {0, "ABC", "b", 2},
      {0, kSmile, "b", 3},      {0, "\xC3\xA9t\xC3\xA9", "t\xC3\xA9", 2},
      {0, "abc", "", 1},        {0, "", "a", 0},
      {4, "abc", "", 4},        {5, "abc", "", 0},  // just past the end still finds ""
      {0, "abc", "B", 2},       {0, "xyz", "Z", 3},
  };
  for (const Case &c : cases) {
    for (uint32_t e : kEncodings) {
      // The two strings need not share an encoding, so every pairing is tried.
      for (uint32_t f : kEncodings) {
        if (!Fits(c.text, e) || !Fits(c.find, f)) continue;
        // Made anew for each pairing; strings kept from an outer loop would already have been read
        // when the "fresh" pass ran.
        host::StringRef s(Make(c.text, e)), find(Make(c.find, f));
        // Fresh, then read by the first call: the second takes the short paths of read text.
        for (const char *when : {"fresh", "read"}) {
          EXPECT_EQ(InStr()(c.start, s.Get(), find.Get()), c.at)
              << "InStr(" << c.start << ", " << c.text << ", " << c.find << ") in " << e << "/" << f << ", "
              << when;
        }
      }
    }
  }
  host::StringRef a(Make("a", kREALEncodingASCII));
  EXPECT_EQ(InStr()(0, nullptr, a.Get()), 0);
  // A null search text behaves like "", which is found at once at position 1.
  EXPECT_EQ(InStr()(0, a.Get(), nullptr), 1);
}

// Strings made by the entries carry what is known of their characters; what the functions
// then say of them must match a fresh reading.
TEST_F(FunctionsTest, DerivedStringsReadLikeFreshOnes) {
  auto add = Entry<REALAddStringProc>("RuntimeAddString");
  const std::pair<const char *, uint32_t> sides[] = {
      {"$ ", kREALEncodingUTF16},         {"1,234", kREALEncodingASCII},
      {"caf\xC3\xA9", kREALEncodingUTF8}, {"\xE2\x82\xAC", kREALEncodingUTF16},
      {kSmile, kREALEncodingUTF16},       {"caf\xE9", kREALEncodingNone},
      {"x", kREALEncodingNone},
  };
  for (const auto &[a, ea] : sides) {
    for (const auto &[b, eb] : sides) {
      host::StringRef sa(Make(a, ea)), sb(Make(b, eb));
      host::StringRef sum(add(sa.Get(), sb.Get()));
      // Built from what the host reads in each side rather than from the literals, because
      // "caf\xE9" is not valid UTF-8 and cannot serve as its own expected text.
      std::string expected = host::ToUtf8(sa.Get()) + host::ToUtf8(sb.Get());
      // The same bytes and encoding in a newly made string, which inherits nothing from the join.
      host::StringRef fresh(host::NewString(host::Bytes(sum.Get()), host::Encoding(sum.Get())));
      int32_t la = Len()(sa.Get()), lb = Len()(sb.Get());
      std::string label = std::string(a) + " + " + b;
      EXPECT_EQ(host::ToUtf8(sum.Get()), expected) << label;
      EXPECT_EQ(Len()(sum.Get()), la + lb) << label;
      EXPECT_EQ(Len()(sum.Get()), Len()(fresh.Get())) << label;
      host::StringRef tail(Mid()(sum.Get(), la + 1, lb)), right(Right()(sum.Get(), lb));
      EXPECT_EQ(host::ToUtf8(tail.Get()), host::ToUtf8(sb.Get())) << label;
      EXPECT_EQ(host::ToUtf8(right.Get()), host::ToUtf8(sb.Get())) << label;
      EXPECT_EQ(Len()(tail.Get()), lb) << label;
      // The search starts at the seam because the left side may hold the same text: "$ " joined to
      // itself must give 3, where a search from the beginning would give 1.
      EXPECT_EQ(InStr()(la + 1, sum.Get(), sb.Get()), la + 1) << label;
    }
  }
}

// A formatter reads a mask character by character with Mid and builds its literal text up by
// joins. On variable-width text that work must grow with the text, not with its square: the
// scan count is a measure of it that does not depend on the machine's speed.
TEST_F(FunctionsTest, ReadingVariableWidthTextInOrderIsLinear) {
  auto add = Entry<REALAddStringProc>("RuntimeAddString");
  // Reads a text of n characters one at a time, rebuilds it by joins and returns the scans this
  // took. Counting starts once the source is made, so making it is left out.
  auto work = [&](const std::string &text, uint32_t encoding, int32_t n) {
    host::StringRef s(Make(text, encoding));
    long before = host::TextScanCount();
    EXPECT_EQ(Len()(s.Get()), n);
    // The first join has null on its left and the first unlock is of null; both must be accepted.
    REALstring built = nullptr;
    for (int32_t i = 1; i <= n; ++i) {
      host::StringRef c(Mid()(s.Get(), i, 1));
      REALstring longer = add(built, c.Get());
      // The join does not use up its left side, so the old text is given up here on each pass.
      host::UnlockString(built);
      built = longer;
    }
    host::StringRef last(Right()(s.Get(), 1));
    // Starting at n skips the earlier copies of the same character in these repeating texts.
    EXPECT_EQ(InStr()(n, s.Get(), last.Get()), n);
    EXPECT_EQ(host::Bytes(built), host::Bytes(s.Get()));
    EXPECT_EQ(Len()(built), n);
    host::UnlockString(built);
    return host::TextScanCount() - before;
  };
  const std::pair<const char *, uint32_t> units[] = {
      {"\xC3\xA9", kREALEncodingUTF8},           // two bytes a character
      {"a\xE2\x82\xAC", kREALEncodingUTF8},      // one and three
      {"\xF0\x9F\x98\x80", kREALEncodingUTF16},  // surrogate pairs
  };
  for (const auto &[unit, encoding] : units) {
    std::string small, large;
    for (int i = 0; i < 200; ++i) small += unit;
    for (int i = 0; i < 2000; ++i) large += unit;
    host::StringRef probe(Make(unit, encoding));
    // Characters in one unit, since a unit may hold several: "a\xE2\x82\xAC" has 2, so its texts
    // are 400 and 4000 characters long.
    int32_t perUnit = Len()(probe.Get());
    long a = work(small, encoding, 200 * perUnit), b = work(large, encoding, 2000 * perUnit);
    // For ten times the text, linear work grows about 10 times and quadratic work about 100, so a
    // limit of 20 tells them apart with room for fixed costs.
    EXPECT_LT(b, 20 * a) << unit << ": ten times the text took " << b << " against " << a;
  }
}

TEST_F(FunctionsTest, GlobalMethodsAreFoundByDeclaration) {
  auto load = Entry<REALLoadGlobalMethodProc>("REALLoadGlobalMethod");
  EXPECT_NE(load(nullptr, "Len(str as String) as Integer"), nullptr);
  // Letter case and parameter names do not count in the match, while the return type does, as the
  // next check shows.
  EXPECT_EQ(load(nullptr, "Len(str as String) as Integer"), load(nullptr, "len(x As string) AS integer"));
  EXPECT_EQ(load(nullptr, "Len(str as String) as String"), nullptr);
  EXPECT_EQ(load(nullptr, "Nothing(a as Integer)"), nullptr);
  EXPECT_EQ(load(nullptr, "not a declaration ("), nullptr);
  // A class name rules out a match with a global function.
  EXPECT_EQ(load("SomeClass", "Len(str as String) as Integer"), nullptr);
}

}  // namespace
}  // namespace host_test
