// Each short path is taken by the case written for it, with the ledger watching: a short
// path that silently declines leaves its cases testing the general code twice.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "host/detail/short_paths.h"
#include "host_test_util.h"

namespace host_test {
namespace {

class ShortPathHitsTest : public LedgerTest {};

// Text already read once, as the short paths want it.
REALstring Read(std::string_view utf8, uint32_t encoding) {
  REALstring s = Make(utf8, encoding);
  Len()(s);
  return s;
}
std::string Text(REALstring s) {
  host::StringRef owned(s);
  return owned.Get() ? host::ToUtf8(owned.Get()) : "(nil)";
}
// A value through a mask met just before, each built afresh as a formatter builds them.
std::string FormatAgain(double value, const char *mask) {
  Text(Format()(0, host::StringRef(Make(mask, kREALEncodingASCII)).Get()));
  return Text(Format()(value, host::StringRef(Make(mask, kREALEncodingASCII)).Get()));
}

TEST_F(ShortPathHitsTest, EachShortPathIsTakenByItsCase) {
  auto build = Entry<REALBuildStringProc>("REALBuildString");
  auto setEncoding = Entry<REALSetStringEncodingProc>("REALSetStringEncoding");
  auto compare = Entry<REALCompareStringProc>("RuntimeStringCompare");
  auto add = Entry<REALAddStringProc>("RuntimeAddString");
  struct Case {
    const char *path;
    std::function<std::string()> run;  // the result as text, or a number as text
    std::string want;
  };
  const std::string longUtf8 = "caf\xC3\xA9 abcdefghijklmnopqrstuvwxyz0123";  // 36 bytes, 35 characters
  // "<" joined in front of a long text `times` times, each string joined given up at once.
  auto joinInFront = [&](int times) {
    REALstring text = Read(longUtf8 + longUtf8, kREALEncodingUTF8);
    host::StringRef x(Read("<", kREALEncodingASCII));
    for (int i = 0; i < times; ++i) {
      REALstring longer = add(x.Get(), text);
      host::UnlockString(text);
      text = longer;
    }
    return Text(text);
  };
  const Case cases[] = {
      {"Build.blank", [&] { return std::to_string(host::StringRef(build(nullptr, 5)).Get()->length); }, "5"},
      {"Build.short", [&] { return Text(build("7", 1)); }, "7"},
      {"SetEncoding.ascii",
       [&] {
         host::StringRef s(Read("12", kREALEncodingNone));
         setEncoding(s.Get(), kREALEncodingUTF8);
         return std::to_string(Len()(s.Get()));
       },
       "2"},
      {"Compare.one",
       [&] {
         host::StringRef a(Make("a", kREALEncodingASCII)), b(Make("B", kREALEncodingNone));
         return std::to_string(compare(a.Get(), b.Get()));
       },
       "-1"},
      {"Compare.ascii",
       [&] {
         host::StringRef a(Read("ab", kREALEncodingASCII)), b(Read("AB", kREALEncodingUTF8));
         return std::to_string(compare(a.Get(), b.Get()));
       },
       "0"},
      {"Add.ascii",
       [&] {
         host::StringRef a(Read("12", kREALEncodingASCII)), b(Read("34", kREALEncodingUTF8));
         return Text(add(a.Get(), b.Get()));
       },
       "1234"},
      {"Add.utf16",
       [&] {
         host::StringRef a(Read("\xE2\x82\xAC", kREALEncodingUTF16)), b(Read("5", kREALEncodingASCII));
         return Text(add(a.Get(), b.Get()));
       },
       "\xE2\x82\xAC"
       "5"},
      {"Add.copy",
       [&] {
         host::StringRef a(Make("", kREALEncodingASCII)), b(Read("xyz", kREALEncodingASCII));
         return Text(add(a.Get(), b.Get()));
       },
       "xyz"},
      {"Add.extend",
       [&] {
         // Not of one width, so no short join; held once and long enough to write on in place.
         REALstring a = Read(longUtf8, kREALEncodingUTF8);
         host::StringRef b(Read("!", kREALEncodingASCII));
         host::StringRef sum(add(a, b.Get()));
         host::UnlockString(a);
         return host::ToUtf8(sum.Get());
       },
       longUtf8 + "!"},
      // The first join in front keeps room before its text; the second writes into it and
      // leaves a header over that block behind, which the third's donor is.
      {"Add.prepend", [&] { return joinInFront(2); }, "<<" + longUtf8 + longUtf8},
      {"Unlock.header", [&] { return joinInFront(3); }, "<<<" + longUtf8 + longUtf8},
      {"Mid.one",
       [&] {
         host::StringRef s(Read("abc", kREALEncodingASCII));
         return Text(Mid()(s.Get(), 2, 1));
       },
       "b"},
      {"Mid.run",
       [&] {
         host::StringRef s(Read("a\xC3\xA9zyx", kREALEncodingUTF16));
         return Text(Mid()(s.Get(), 2, 3));
       },
       "\xC3\xA9zy"},
      {"Right.run",
       [&] {
         host::StringRef s(Read("abcdef", kREALEncodingNone));
         return Text(Right()(s.Get(), 2));
       },
       "ef"},
      {"InStr.one",
       [&] {
         host::StringRef s(Read("1,5", kREALEncodingASCII)), find(Read(",", kREALEncodingASCII));
         return std::to_string(InStr()(1, s.Get(), find.Get()));
       },
       "2"},
      {"Format.mask", [&] { return FormatAgain(2, "0.0#"); }, "2.0"},
      {"Format.whole", [&] { return FormatAgain(1234.4, "0"); }, "1234"},
      {"Format.cents", [&] { return FormatAgain(0.125, "0.00"); }, "0.13"},
      {"Format.plain",
       [&] { return Text(Format()(7.25, host::StringRef(Make("000.0", kREALEncodingASCII)).Get())); },
       "007.3"},
  };
  std::map<std::string, bool> covered;
  for (const std::string &name : host::ShortPathNames()) covered[name] = false;
  for (const Case &c : cases) {
    long before = host::ShortPathHits(c.path);
    ASSERT_GE(before, 0) << c.path << " is not a short path's name";
    EXPECT_EQ(c.run(), c.want) << c.path;
    EXPECT_GE(host::ShortPathHits(c.path) - before, 1) << c.path << " not taken";
    covered[c.path] = true;
  }
  for (const auto &[name, done] : covered) EXPECT_TRUE(done) << name << " has no case here";
}

// Each short path that writes a small block stops at its room: taken up to kSmallCapacity
// bytes of result, not one byte past it (which would write the NUL past the block).
TEST_F(ShortPathHitsTest, ShortPathsStopAtTheSmallBlocksRoom) {
  using host::detail::kSmallCapacity;
  auto build = Entry<REALBuildStringProc>("REALBuildString");
  auto add = Entry<REALAddStringProc>("RuntimeAddString");
  const std::string letters(2 * kSmallCapacity, 'q');
  const std::u16string units(kSmallCapacity, u'\u20AC');
  struct Case {
    const char *path;
    std::function<size_t(size_t n)> run;  // a result of n bytes; its length
  } cases[] = {
      {"Add.ascii",
       [&](size_t n) {
         host::StringRef a(Read(letters.substr(0, n / 2), kREALEncodingASCII));
         host::StringRef b(Read(letters.substr(0, n - n / 2), kREALEncodingASCII));
         return size_t{host::StringRef(add(a.Get(), b.Get())).Get()->length};
       }},
      {"Add.utf16",
       [&](size_t n) {
         host::StringRef a(host::NewString(Utf16Bytes(units.substr(0, n / 4)), kREALEncodingUTF16));
         host::StringRef b(Read(letters.substr(0, (n - n / 4 * 2) / 2), kREALEncodingASCII));
         Len()(a.Get());
         return size_t{host::StringRef(add(a.Get(), b.Get())).Get()->length};
       }},
      {"Add.copy",
       [&](size_t n) {
         host::StringRef a(Make("", kREALEncodingASCII)), b(Read(letters.substr(0, n), kREALEncodingUTF8));
         return size_t{host::StringRef(add(a.Get(), b.Get())).Get()->length};
       }},
      {"Mid.run",
       [&](size_t n) {
         host::StringRef s(Read(letters, kREALEncodingNone));
         return size_t{host::StringRef(Mid()(s.Get(), 2, static_cast<int32_t>(n))).Get()->length};
       }},
      {"Right.run",
       [&](size_t n) {
         host::StringRef s(Read(letters, kREALEncodingASCII));
         return size_t{host::StringRef(Right()(s.Get(), static_cast<int32_t>(n))).Get()->length};
       }},
      {"Build.blank",
       [&](size_t n) {
         return size_t{host::StringRef(build(nullptr, static_cast<int32_t>(n))).Get()->length};
       }},
  };
  for (const Case &c : cases) {
    for (size_t n : {size_t{kSmallCapacity} - 2, size_t{kSmallCapacity}, size_t{kSmallCapacity} + 1,
                     size_t{kSmallCapacity} + 2}) {
      if (std::string_view(c.path) == "Add.utf16" && n % 2) continue;  // UTF-16 joins are whole units
      long before = host::ShortPathHits(c.path);
      EXPECT_EQ(c.run(n), n) << c.path << " of " << n << " bytes";
      EXPECT_EQ(host::ShortPathHits(c.path) - before, n <= kSmallCapacity ? 1 : 0)
          << c.path << " of " << n << " bytes";
    }
  }
}

// The general code counts no hit: a short path's count moves only when it answers.
TEST_F(ShortPathHitsTest, TheGeneralPathsCountNothing) {
  auto add = Entry<REALAddStringProc>("RuntimeAddString");
  std::map<std::string, long> before;
  for (const std::string &name : host::ShortPathNames()) before[name] = host::ShortPathHits(name);
  // Never read, Latin-1 and UTF-8 of more than one width, and a mask with grouping.
  host::StringRef latin(host::NewString("caf\xE9", kREALEncodingNone));
  host::StringRef utf8(host::NewString("\xC3\xA9t\xC3\xA9", kREALEncodingUTF8));
  host::StringRef sum(add(latin.Get(), utf8.Get()));
  host::StringRef piece(Mid()(utf8.Get(), 2, 2));
  host::StringRef right(Right()(utf8.Get(), 1));
  host::StringRef mask(host::NewString("#,##0.00", kREALEncodingASCII));
  host::StringRef text(Format()(1234.5, mask.Get()));
  EXPECT_EQ(host::ToUtf8(sum.Get()), "caf\xC3\xA9\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(host::ToUtf8(piece.Get()), "t\xC3\xA9");
  EXPECT_EQ(host::ToUtf8(right.Get()), "\xC3\xA9");
  EXPECT_EQ(host::ToUtf8(text.Get()), "1,234.50");
  for (const char *name : {"Add.ascii", "Add.utf16", "Add.copy", "Add.extend", "Mid.one", "Mid.run",
                           "Right.run", "Format.whole", "Format.cents", "Format.plain"})
    EXPECT_EQ(host::ShortPathHits(name), before[name]) << name;
  EXPECT_EQ(host::ShortPathHits("no such path"), -1);
}

// The ledger's blocks feed the short paths, and what they make is watched like any string: a
// leak and a second unlock of a short join are both seen, and nothing freed is handed out again.
TEST(ShortPathLedger, StringsOfShortPathsAreWatched) {
  auto add = Entry<REALAddStringProc>("RuntimeAddString");
  auto unlock = Entry<REALUnlockStringProc>("REALUnlockString");
  host::ResetTestFacilities();
  host::StartLedger();
  REALstring a = Read("12", kREALEncodingASCII), b = Read("34", kREALEncodingASCII);
  long joins = host::ShortPathHits("Add.ascii");
  REALstring sum = add(a, b);
  REALstring kept = add(b, a);
  EXPECT_EQ(host::ShortPathHits("Add.ascii") - joins, 2);
  unlock(sum);
  unlock(sum);
  REALstring next = add(a, b);
  EXPECT_NE(next, sum);  // a freed string's record is not reused while the ledger runs
  unlock(next);
  unlock(a);
  unlock(b);
  host::LedgerReport report = host::CheckLedger();
  EXPECT_EQ(report.live, 1);
  ASSERT_EQ(report.liveTexts.size(), 1u);
  EXPECT_EQ(report.liveTexts[0], "3412");
  EXPECT_EQ(report.unlocksOfDead, 1);
  host::StopLedger();
  unlock(kept);
}

}  // namespace
}  // namespace host_test
