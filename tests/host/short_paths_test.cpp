// The short paths the entries take for strings already read once must answer exactly what
// the general code does: same bytes, tag, characters and what later calls see.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/detail/text_functions.h"
#include "host_test_util.h"

namespace host_test {
namespace {

class ShortPathsTest : public LedgerTest {};

// Everything a caller can learn of a string.
struct Seen {
  std::string bytes, utf8;
  uint32_t encoding;
  int32_t characters;
  bool operator==(const Seen &) const = default;
};
Seen See(REALstring s) {
  return {std::string(host::Bytes(s)), host::ToUtf8(s), host::Encoding(s), Len()(s)};
}
std::ostream &operator<<(std::ostream &o, const Seen &s) {
  return o << '"' << s.utf8 << "\" tag " << s.encoding << ", " << s.characters << " characters, "
           << s.bytes.size() << " bytes";
}

TEST_F(ShortPathsTest, JoinsOfReadStringsMatchTheGeneralJoin) {
  auto add = Entry<REALAddStringProc>("RuntimeAddString");
  auto len = Len();
  struct Side {
    const char *utf8;
    uint32_t encoding;
  };
  const Side sides[] = {
      {"7", kREALEncodingASCII},
      {"1234", kREALEncodingASCII},
      {"12", kREALEncodingUTF8},
      {"5", kREALEncodingNone},
      {",", kREALEncodingUTF16},
      {"\xC2\xA0", kREALEncodingUTF16},
      {"\xE2\x82\xAC", kREALEncodingUTF16},
      {"\xF0\x9F\x98\x80", kREALEncodingUTF16},
      {"caf\xC3\xA9", kREALEncodingUTF8},
      {"\xE9t\xE9", kREALEncodingNone},
      {"abcdefghijklmnopqrstuvwxyz0123456789", kREALEncodingASCII},  // long enough to extend
  };
  for (const Side &x : sides) {
    for (const Side &y : sides) {
      host::StringRef a(Make(x.utf8, x.encoding)), b(Make(y.utf8, y.encoding));
      len(a.Get());  // read once: the short paths take only strings whose shape is known
      len(b.Get());
      host::StringRef general(host::detail::Concatenate(a.Get(), b.Get()));
      host::StringRef entry(add(a.Get(), b.Get()));
      EXPECT_EQ(See(entry.Get()), See(general.Get())) << x.utf8 << " + " << y.utf8;
      // A join of the join reads the same too: the shape it was given is the one a scan finds.
      host::StringRef again(add(entry.Get(), b.Get()));
      host::StringRef scanned(host::NewString(host::Bytes(entry.Get()), host::Encoding(entry.Get())));
      host::StringRef reference(host::detail::Concatenate(scanned.Get(), b.Get()));
      EXPECT_EQ(See(again.Get()), See(reference.Get())) << x.utf8 << " + " << y.utf8 << " + " << y.utf8;
      EXPECT_EQ(host::RefCount(a.Get()), 1);
      EXPECT_EQ(host::RefCount(b.Get()), 1);
    }
  }
}

// Joins of UTF-16 text with surrogates, Latin-1 and odd byte counts: the shape a join is given
// must be the one a scan of its bytes finds, halves of one pair meeting included.
TEST_F(ShortPathsTest, JoinsOfVariableWidthTextReadLikeFreshStrings) {
  auto add = Entry<REALAddStringProc>("RuntimeAddString");
  const std::pair<std::string, uint32_t> sides[] = {
      {Utf16Bytes(u"a\xD83D"), kREALEncodingUTF16},     // ends in a high surrogate
      {Utf16Bytes(u"\xDE00z"), kREALEncodingUTF16},     // begins with a low one
      {Utf16Bytes(u"\U0001F600"), kREALEncodingUTF16},  // a whole pair
      {Utf16Bytes(u"\u20AC"), kREALEncodingUTF16},
      {std::string("x\0y", 3), kREALEncodingUTF16},  // an odd byte count
      {"caf\xE9", kREALEncodingNone},                // Latin-1
      {"12", kREALEncodingASCII},
      {"\xC3\xA9", kREALEncodingUTF8},
      {"\xE2\x82", kREALEncodingUTF8},  // a sequence left open ...
      {"\xAC!", kREALEncodingUTF8},     // ... and its last byte
      {"\xC3", kREALEncodingUTF8},
  };
  for (const auto &[x, ex] : sides) {
    for (const auto &[y, ey] : sides) {
      host::StringRef a(host::NewString(x, ex)), b(host::NewString(y, ey));
      Len()(a.Get());
      Len()(b.Get());
      host::StringRef sum(add(a.Get(), b.Get()));
      host::StringRef fresh(host::NewString(host::Bytes(sum.Get()), host::Encoding(sum.Get())));
      EXPECT_EQ(See(sum.Get()), See(fresh.Get()))
          << x.size() << "+" << y.size() << " bytes, tags " << ex << "+" << ey;
      host::StringRef tail(Right()(sum.Get(), 1)), freshTail(Right()(fresh.Get(), 1));
      EXPECT_EQ(See(tail.Get()), See(freshTail.Get()));
    }
  }
}

TEST_F(ShortPathsTest, RetaggedStringsAreReadAgainBeforeAJoin) {
  auto add = Entry<REALAddStringProc>("RuntimeAddString");
  host::StringRef a(Make("ab", kREALEncodingASCII)), b(Make(",", kREALEncodingUTF16));
  Len()(a.Get());
  Len()(b.Get());
  // Two ASCII bytes retagged as UTF-16 are one character, U+6261.
  host::SetEncoding(a.Get(), kREALEncodingUTF16);
  host::StringRef sum(add(a.Get(), b.Get()));
  EXPECT_EQ(host::Encoding(sum.Get()), kREALEncodingUTF16);
  EXPECT_EQ(Len()(sum.Get()), 2);
  EXPECT_EQ(host::ToUtf8(sum.Get()), "\xE6\x89\xA1,");
}

TEST_F(ShortPathsTest, MidOfReadStringsMatchesCodePoints) {
  auto mid = Mid();
  struct Text {
    const char *utf8;
    uint32_t encoding;
  };
  const Text texts[] = {
      {"1234567", kREALEncodingASCII},
      {"12 345,67", kREALEncodingUTF8},
      {"1\xC2\xA0"
       "234\xE2\x82\xAC",
       kREALEncodingUTF16},
      {"a\xF0\x9F\x98\x80z", kREALEncodingUTF16},
      {"caf\xC3\xA9", kREALEncodingUTF8},
  };
  for (const Text &t : texts) {
    host::StringRef s(Make(t.utf8, t.encoding));
    std::u32string points = host::ToCodePoints(s.Get());
    int32_t n = Len()(s.Get());
    // Forwards, then backwards: a position looked up before one met earlier is found again.
    std::vector<int32_t> starts;
    for (int32_t start = 0; start <= n + 1; ++start) starts.push_back(start);
    for (int32_t start = n + 1; start >= 0; --start) starts.push_back(start);
    for (int32_t start : starts) {
      for (int32_t length = -1; length <= n + 1; ++length) {
        host::StringRef piece(mid(s.Get(), start, length));
        size_t first = start > 1 ? static_cast<size_t>(start - 1) : 0;
        std::u32string want =
            first < points.size()
                ? points.substr(first, length < 0 ? std::u32string::npos : static_cast<size_t>(length))
                : U"";
        EXPECT_EQ(host::ToCodePoints(piece.Get()), want)
            << t.utf8 << " Mid(" << start << ", " << length << ")";
        EXPECT_EQ(Len()(piece.Get()), static_cast<int32_t>(want.size()));
        EXPECT_EQ(host::Encoding(piece.Get()), t.encoding);
      }
    }
  }
}

// A piece carries the shape its source had only where a fresh reading of its bytes agrees:
// untagged bytes are read as UTF-8 or Latin-1 by what they hold, so a piece of Latin-1 text
// can be UTF-8 of its own.
TEST_F(ShortPathsTest, PiecesReadLikeFreshStringsOfTheirBytes) {
  const std::pair<std::string, uint32_t> texts[] = {
      {"\xC3\xA9\xFF", kREALEncodingNone},
      {"caf\xE9s", kREALEncodingNone},
      {"12,5", kREALEncodingUTF8},
      {"ab\xC3\xA9", kREALEncodingUTF8},
      {Utf16Bytes(u"1\u00a0234"), kREALEncodingUTF16},
  };
  for (const auto &[bytes, encoding] : texts) {
    host::StringRef s(host::NewString(bytes, encoding));
    int32_t n = Len()(s.Get());
    for (int32_t start = 1; start <= n; ++start) {
      for (int32_t length = 0; length <= n - start + 1; ++length) {
        host::StringRef piece(Mid()(s.Get(), start, length));
        host::StringRef fresh(host::NewString(host::Bytes(piece.Get()), host::Encoding(piece.Get())));
        EXPECT_EQ(See(piece.Get()), See(fresh.Get())) << bytes << " Mid(" << start << ", " << length << ")";
      }
      host::StringRef right(Right()(s.Get(), start));
      host::StringRef fresh(host::NewString(host::Bytes(right.Get()), host::Encoding(right.Get())));
      EXPECT_EQ(See(right.Get()), See(fresh.Get())) << bytes << " Right(" << start << ")";
    }
  }
}

// Joins, copies and pieces go in whole words near the end of a block: every length either side
// of a word and of the small block's room, widened or not, against the general join.
TEST_F(ShortPathsTest, JoinsOfEveryShortLengthMatchTheGeneralJoin) {
  auto add = Entry<REALAddStringProc>("RuntimeAddString");
  auto text = [](size_t n, uint32_t encoding) {
    std::string ascii;
    for (size_t i = 0; i < n; ++i) ascii.push_back(static_cast<char>('a' + i % 26));
    return Make(ascii, encoding);
  };
  for (uint32_t ea : {kREALEncodingASCII, kREALEncodingUTF16}) {
    for (uint32_t eb : {kREALEncodingASCII, kREALEncodingUTF16}) {
      for (size_t na = 0; na <= 48; ++na) {
        for (size_t nb = 0; nb <= 48; ++nb) {
          host::StringRef a(text(na, ea)), b(text(nb, eb));
          Len()(a.Get());
          Len()(b.Get());
          host::StringRef general(host::detail::Concatenate(a.Get(), b.Get()));
          host::StringRef entry(add(a.Get(), b.Get()));
          ASSERT_EQ(See(entry.Get()), See(general.Get()))
              << na << " + " << nb << ", tags " << ea << "+" << eb;
          const REALstring e = entry.Get();
          ASSERT_EQ(e->buffer[0], static_cast<unsigned char>(e->length & 0xFF));
          ASSERT_EQ(e->buffer[e->length + 1], 0);
        }
      }
    }
  }
}

TEST_F(ShortPathsTest, PiecesOfEveryPlaceInAFullSmallBlock) {
  std::string ascii;
  for (int i = 0; i < 46; ++i) ascii.push_back(static_cast<char>('A' + i % 26));
  for (uint32_t encoding : {kREALEncodingASCII, kREALEncodingUTF16}) {
    host::StringRef s(Make(ascii.substr(0, encoding == kREALEncodingUTF16 ? 23 : 46), encoding));
    int32_t n = Len()(s.Get());
    std::u32string points = host::ToCodePoints(s.Get());
    for (int32_t start = 1; start <= n; ++start) {
      for (int32_t length = 0; length <= n - start + 1; ++length) {
        host::StringRef piece(Mid()(s.Get(), start, length));
        ASSERT_EQ(host::ToCodePoints(piece.Get()),
                  points.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length)))
            << start << ", " << length;
        ASSERT_EQ(piece.Get()->buffer[piece.Get()->length + 1], 0);
      }
      host::StringRef right(Right()(s.Get(), start));
      ASSERT_EQ(host::ToCodePoints(right.Get()), points.substr(points.size() - static_cast<size_t>(start)));
    }
  }
}

// A formatter builds its "0" mask afresh for every amount: it is found among the masks met
// lately by its bytes, without a scan, whatever byte tag it carries.
TEST_F(ShortPathsTest, AFreshMaskEachCallIsFoundWithoutAScan) {
  auto build = Entry<REALBuildStringProc>("REALBuildString");
  auto setEncoding = Entry<REALSetStringEncodingProc>("REALSetStringEncoding");
  auto format = Format();
  for (uint32_t encoding : {kREALEncodingASCII, kREALEncodingUTF8, kREALEncodingNone}) {
    SCOPED_TRACE(encoding);
    host::StringRef warm(format(1, host::StringRef(host::NewString("0", encoding)).Get()));
    std::vector<host::StringRef> texts;
    long before = host::TextScanCount();
    for (double value : {1234.0, 5.0, 0.0, 1234567.0}) {
      host::StringRef zero(build("0", 1));
      setEncoding(zero.Get(), encoding);
      texts.emplace_back(format(value, zero.Get()));
    }
    EXPECT_EQ(host::TextScanCount() - before, 0);
    const char *want[] = {"1234", "5", "0", "1234567"};
    for (size_t i = 0; i < texts.size(); ++i) {
      host::StringRef fresh(host::NewString(want[i], kREALEncodingASCII));
      EXPECT_EQ(See(texts[i].Get()), See(fresh.Get()));
    }
  }
}

// ASCII text built from bytes has its shape at once, and keeps it under any byte tag; under
// UTF-16 it is read again. What each says is what a fresh string of its bytes says.
TEST_F(ShortPathsTest, BuiltAndRetaggedTextReadsLikeFreshText) {
  auto build = Entry<REALBuildStringProc>("REALBuildString");
  auto setEncoding = Entry<REALSetStringEncodingProc>("REALSetStringEncoding");
  const std::string texts[] = {"", "7", "12", "$#,##0.00", std::string(64, 'x'), "caf\xC3\xA9", "\xE9t\xE9"};
  for (const std::string &t : texts) {
    host::StringRef s(build(t.data(), static_cast<int32_t>(t.size())));
    host::StringRef fresh(host::NewString(t, kREALEncodingNone));
    EXPECT_EQ(See(s.Get()), See(fresh.Get())) << t;
    for (uint32_t encoding : {kREALEncodingASCII, kREALEncodingUTF8, kREALEncodingNone, kREALEncodingUTF16}) {
      setEncoding(s.Get(), encoding);
      host::StringRef again(host::NewString(t, encoding));
      EXPECT_EQ(See(s.Get()), See(again.Get())) << t << " tagged " << encoding;
    }
  }
  long before = host::TextScanCount();
  host::StringRef digits(build("1234", 4));
  setEncoding(digits.Get(), kREALEncodingASCII);
  EXPECT_EQ(Len()(digits.Get()), 4);
  EXPECT_EQ(host::TextScanCount() - before, 0);
}

// ASCII read once is compared byte by byte, case folded: the same order a fresh reading gives,
// letters beside the punctuation that sits between the two cases included.
TEST_F(ShortPathsTest, ComparisonsOfReadAsciiMatchFreshOnes) {
  auto compare = Entry<REALCompareStringProc>("RuntimeStringCompare");
  const char *texts[] = {"", "A", "a", "Z", "z", "[", "_", "#", "0", "$", "ab", "AB", "a[", "aZ", "abc"};
  for (const char *x : texts) {
    for (const char *y : texts) {
      host::StringRef a(Make(x, kREALEncodingASCII)), b(Make(y, kREALEncodingNone));
      host::StringRef freshA(Make(x, kREALEncodingASCII)), freshB(Make(y, kREALEncodingNone));
      int general = compare(freshA.Get(), freshB.Get());  // read and compared in full
      Len()(a.Get());
      Len()(b.Get());
      int shortPath = compare(a.Get(), b.Get());
      EXPECT_EQ((shortPath > 0) - (shortPath < 0), (general > 0) - (general < 0)) << x << " vs " << y;
    }
  }
}

TEST_F(ShortPathsTest, FormatFindsAMaskByItsBytesNotItsString) {
  auto format = Format();
  struct Case {
    double value;
    const char *mask;
    const char *text;
  } cases[] = {
      {1234, "0", "1234"}, {0.5, "0.00", "0.50"}, {0.996, "0.00", "1.00"}, {0.995, "0.00", "0.99"},
      {7, "000", "007"},   {1234, "0", "1234"},   {0.125, "0.00", "0.13"}, {3, "0.0", "3.0"},
  };
  for (const Case &c : cases) {
    // Each mask built afresh, as a formatter does, and read once so the short lookup applies.
    host::StringRef mask(Make(c.mask, kREALEncodingASCII));
    Len()(mask.Get());
    host::StringRef text(format(c.value, mask.Get()));
    EXPECT_EQ(host::ToUtf8(text.Get()), c.text) << c.value << " " << c.mask;
  }
  // The same record given other bytes of the same length is another mask: a plug-in may
  // write into its own string between two calls.
  host::StringRef mask(Make("0.0", kREALEncodingASCII));
  Len()(mask.Get());
  host::StringRef first(format(2.25, mask.Get()));
  EXPECT_EQ(host::ToUtf8(first.Get()), "2.3");
  for (const char *other : {"000", "0.#", "#.0", "0%0"}) {
    host::Bytes(mask.Get());
    std::memcpy(mask.Get()->buffer + 1, other, 3);
    host::StringRef fresh(Make(other, kREALEncodingASCII));
    host::StringRef want(format(2.25, fresh.Get()));
    host::StringRef got(format(2.25, mask.Get()));
    EXPECT_EQ(host::ToUtf8(got.Get()), host::ToUtf8(want.Get())) << other;
  }
}

}  // namespace
}  // namespace host_test
