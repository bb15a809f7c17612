// Each short path against its general path: the same entry on a string already read (the
// short path may take it) and on a fresh string of the same bytes and tag (never read, so the
// general code does), at every width and tag, at lengths either side of each threshold the
// short paths test (a whole word, the small block's room, the length a join extends from),
// then at random; with the ledger on and off.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/detail/short_paths.h"
#include "host/detail/text_functions.h"
#include "host_test_util.h"

namespace host_test {
namespace {

using host::detail::kExtendFrom;
using host::detail::kSmallCapacity;
using host::detail::kWordBytes;

constexpr uint32_t kLatin1 = 0x0201;  // another byte tag

// Texts of a kind and a length in bytes (as near as the kind allows).
enum class Kind {
  kAscii,        // width 1 under ASCII
  kAsciiNone,    // width 1 untagged
  kAsciiUtf8,    // width 1 under UTF-8
  kAsciiLatin1,  // width 1 under another byte tag
  kUtf16,        // width 2: UTF-16 without surrogates, some units ASCII
  kUtf8,         // width 0: UTF-8 with characters of two and three bytes
  kLatin1None,   // width 0: untagged bytes that are not UTF-8
  kUtf16Pairs,   // width 0: UTF-16 with surrogate pairs
  kUtf16Odd,     // width 0: UTF-16 of an odd byte count
};
constexpr Kind kKinds[] = {Kind::kAscii,       Kind::kAsciiNone,  Kind::kAsciiUtf8,
                           Kind::kAsciiLatin1, Kind::kUtf16,      Kind::kUtf8,
                           Kind::kLatin1None,  Kind::kUtf16Pairs, Kind::kUtf16Odd};

struct Sample {
  std::string bytes;
  uint32_t encoding;
};

Sample MakeSample(Kind kind, size_t n, unsigned salt = 0) {
  std::string b;
  auto letter = [&](size_t i) { return static_cast<char>('a' + (i + salt) % 26); };
  auto unit = [&](char16_t u) { b.append(reinterpret_cast<const char *>(&u), 2); };
  switch (kind) {
    case Kind::kAscii:
    case Kind::kAsciiNone:
    case Kind::kAsciiUtf8:
    case Kind::kAsciiLatin1:
      for (size_t i = 0; i < n; ++i) b.push_back(letter(i));
      return {b, kind == Kind::kAscii       ? kREALEncodingASCII
                 : kind == Kind::kAsciiNone ? kREALEncodingNone
                 : kind == Kind::kAsciiUtf8 ? kREALEncodingUTF8
                                            : kLatin1};
    case Kind::kUtf16:
      for (size_t i = 0; i < n / 2; ++i)
        unit(i % 3 == 0 ? u'\u20AC' : i % 3 == 1 ? char16_t(letter(i)) : u'\u00E9');
      return {b, kREALEncodingUTF16};
    case Kind::kUtf8:
      while (b.size() < n) {
        size_t left = n - b.size();
        b += left >= 3 && b.size() % 5 == 0 ? "\xE2\x82\xAC" : left >= 2 && b.size() % 2 ? "\xC3\xA9" : "x";
      }
      return {b, kREALEncodingUTF8};
    case Kind::kLatin1None:
      for (size_t i = 0; i < n; ++i) b.push_back(i % 4 == 1 ? '\xE9' : letter(i));
      return {b, kREALEncodingNone};
    case Kind::kUtf16Pairs:
      for (size_t i = 0; i < n / 2; ++i) {
        if (i % 3 == 1 && i + 1 < n / 2) {
          unit(0xD83D);
          unit(0xDE00);
          ++i;
        } else {
          unit(char16_t(letter(i)));
        }
      }
      return {b, kREALEncodingUTF16};
    case Kind::kUtf16Odd:
      for (size_t i = 0; i + 1 < n; i += 2) unit(char16_t(letter(i)));
      if (n % 2 == 1) b.push_back('z');
      return {b, kREALEncodingUTF16};
  }
  return {};
}

// The lengths either side of every threshold the short paths test.
std::vector<size_t> ThresholdLengths() {
  std::vector<size_t> n = {0, 1, 2};
  for (size_t t : {size_t{kWordBytes}, size_t{kSmallCapacity}, size_t{kExtendFrom}, size_t{8}})
    for (size_t d : {t - 1, t, t + 1}) n.push_back(d);
  return n;
}

// A string never read (the general paths), and one read once (the short paths).
REALstring Fresh(const Sample &s) {
  return host::NewString(s.bytes, s.encoding);
}
REALstring Read(const Sample &s) {
  REALstring r = Fresh(s);
  Len()(r);
  return r;
}

// What a caller learns of a result: its bytes, text and tag, its character count as kept, the count
// a fresh reading of its bytes finds, the text a general join with a UTF-16 character makes of
// it (which reads its form), and its length byte and NUL.
struct Seen {
  bool nil;
  std::string bytes, utf8;
  uint32_t encoding;
  int32_t characters, scanned;
  std::string joined;
  bool framed;
  bool operator==(const Seen &) const = default;
};
std::ostream &operator<<(std::ostream &o, const Seen &s) {
  if (s.nil) return o << "nil";
  o << '"' << s.utf8 << "\" (" << s.bytes.size() << " bytes), tag " << s.encoding << ", " << s.characters
    << " characters (scan " << s.scanned << ")" << (s.framed ? "" : ", length byte or NUL wrong")
    << ", joined \"" << s.joined << '"';
  return o;
}
Seen See(REALstring s) {
  if (!s) return {true, {}, {}, 0, 0, 0, {}, true};
  std::string bytes(host::Bytes(s));
  host::StringRef again(host::NewString(bytes, host::Encoding(s)));
  host::StringRef euro(Make("\xE2\x82\xAC", kREALEncodingUTF16));
  host::StringRef joined(host::detail::Concatenate(s, euro.Get()));
  bool framed = s->buffer[0] == static_cast<unsigned char>(s->length & 0xFF) && s->buffer[s->length + 1] == 0;
  return {false,
          bytes,
          host::ToUtf8(s),
          host::Encoding(s),
          Len()(s),
          Len()(again.Get()),
          host::ToUtf8(joined.Get()),
          framed};
}
// The same of a result, given up after.
Seen Result(REALstring s) {
  host::StringRef owned(s);
  return See(s);
}

class ShortPathDifferentialTest : public LedgerOnOrOffTest {
 protected:
  void SetUp() override {
    LedgerOnOrOffTest::SetUp();
    for (const std::string &name : host::ShortPathNames()) hitsBefore_.push_back(host::ShortPathHits(name));
  }
  // The short paths this test reached, so that a comparison of the general code with itself
  // does not pass for one of the two.
  void ExpectTaken(std::initializer_list<const char *> paths) {
    std::vector<std::string> names = host::ShortPathNames();
    for (const char *path : paths) {
      size_t i = 0;
      while (i < names.size() && names[i] != path) ++i;
      ASSERT_LT(i, names.size()) << path;
      EXPECT_GT(host::ShortPathHits(path), hitsBefore_[i]) << path << " never taken";
    }
  }
  std::vector<long> hitsBefore_;
  REALAddStringProc add_ = Entry<REALAddStringProc>("RuntimeAddString");
};

// Both sides read (the short join may take them), against both fresh; and one of each, where a
// short path must decline.
TEST_P(ShortPathDifferentialTest, JoinsAtEveryThreshold) {
  const std::vector<size_t> lengths = ThresholdLengths();
  for (Kind ka : kKinds) {
    for (size_t na : lengths) {
      const Sample a = MakeSample(ka, na);
      for (Kind kb : kKinds) {
        for (size_t nb : lengths) {
          const Sample b = MakeSample(kb, nb, 7);
          host::StringRef ra(Read(a)), rb(Read(b)), fa(Fresh(a)), fb(Fresh(b));
          Seen general = Result(add_(fa.Get(), fb.Get()));
          ASSERT_EQ(Result(add_(ra.Get(), rb.Get())), general)
              << int(ka) << ":" << na << " + " << int(kb) << ":" << nb << " read";
          host::StringRef fa2(Fresh(a));
          ASSERT_EQ(Result(add_(fa2.Get(), rb.Get())), general)
              << int(ka) << ":" << na << " + " << int(kb) << ":" << nb << " one read";
          EXPECT_EQ(host::RefCount(ra.Get()), 1);
        }
      }
    }
  }
  ExpectTaken({"Add.ascii", "Add.utf16", "Add.copy", "Add.extend"});
}

TEST_P(ShortPathDifferentialTest, PiecesAtEveryThreshold) {
  for (Kind kind : kKinds) {
    for (size_t n : ThresholdLengths()) {
      const Sample s = MakeSample(kind, n);
      host::StringRef probe(Read(s));
      const int32_t characters = Len()(probe.Get());
      const int32_t places[] = {
          -1, 0, 1, 2, 8, 15, 16, 17, characters - 1, characters, characters + 1, characters + 2};
      for (int32_t start : places) {
        for (int32_t length : places) {
          host::StringRef read(Read(s)), fresh(Fresh(s));
          ASSERT_EQ(Result(Mid()(read.Get(), start, length)), Result(Mid()(fresh.Get(), start, length)))
              << int(kind) << ":" << n << " Mid(" << start << ", " << length << ")";
        }
        host::StringRef read(Read(s)), fresh(Fresh(s));
        ASSERT_EQ(Result(Right()(read.Get(), start)), Result(Right()(fresh.Get(), start)))
            << int(kind) << ":" << n << " Right(" << start << ")";
      }
    }
  }
  ExpectTaken({"Mid.one", "Mid.run", "Right.run"});
}

// Tags, comparisons and searches: read strings against fresh ones.
TEST_P(ShortPathDifferentialTest, RetagsComparesAndSearchesAtEveryThreshold) {
  auto setEncoding = Entry<REALSetStringEncodingProc>("REALSetStringEncoding");
  auto compare = Entry<REALCompareStringProc>("RuntimeStringCompare");
  const uint32_t tags[] = {kREALEncodingASCII, kREALEncodingNone, kREALEncodingUTF8, kLatin1,
                           kREALEncodingUTF16};
  std::vector<Sample> samples;
  for (Kind kind : kKinds)
    for (size_t n : ThresholdLengths()) samples.push_back(MakeSample(kind, n));
  // One byte of each kind a comparison meets: ASCII letters either side of the punctuation
  // between the cases, a high byte, under every tag.
  for (const char *one : {"a", "B", "_", "[", "\xE9"})
    for (uint32_t tag : tags) samples.push_back({one, tag});
  for (const Sample &s : samples) {
    for (uint32_t tag : tags) {
      host::StringRef read(Read(s));
      setEncoding(read.Get(), tag);
      host::StringRef fresh(host::NewString(s.bytes, tag));
      ASSERT_EQ(See(read.Get()), See(fresh.Get()))
          << s.bytes.size() << " bytes tagged " << s.encoding << " then " << tag;
    }
  }
  auto sign = [](int32_t v) { return (v > 0) - (v < 0); };
  for (const Sample &x : samples) {
    for (const Sample &y : samples) {
      host::StringRef rx(Read(x)), ry(Read(y)), fx(Fresh(x)), fy(Fresh(y));
      host::StringRef gx(Fresh(x)), gy(Fresh(y));
      // A fresh one-byte string may take the one-byte path too: the code points decide.
      std::u32string px = host::ToCodePoints(gx.Get()), py = host::ToCodePoints(gy.Get());
      for (auto *p : {&px, &py})
        for (char32_t &c : *p) c = c >= 'A' && c <= 'Z' ? c + 32 : c;
      int want = px < py ? -1 : px == py ? 0 : 1;
      ASSERT_EQ(sign(compare(rx.Get(), ry.Get())), want)
          << x.bytes << " (" << x.encoding << ") vs " << y.bytes;
      ASSERT_EQ(sign(compare(fx.Get(), fy.Get())), want)
          << x.bytes << " (" << x.encoding << ") vs " << y.bytes;
    }
  }
  for (const Sample &s : samples) {
    for (const char *one : {"a", "k", "z", "-"}) {
      for (int32_t start : {0, 1, 2, 17, 40}) {
        host::StringRef rs(Read(s)), fs(Fresh(s)), find(Read({one, kREALEncodingASCII}));
        host::StringRef freshFind(Fresh({one, kREALEncodingASCII}));
        ASSERT_EQ(InStr()(start, rs.Get(), find.Get()), InStr()(start, fs.Get(), freshFind.Get()))
            << s.bytes.size() << " bytes tagged " << s.encoding << ", InStr(" << start << ", " << one << ")";
      }
    }
  }
  ExpectTaken({"SetEncoding.ascii", "Compare.one", "Compare.ascii", "InStr.one"});
}

// Built text: bytes handed over (read at once when short ASCII), or room to fill in, against
// a fresh string of those bytes.
TEST_P(ShortPathDifferentialTest, BuildsAtEveryThreshold) {
  auto build = Entry<REALBuildStringProc>("REALBuildString");
  std::vector<size_t> lengths = ThresholdLengths();
  for (size_t n : {size_t{63}, size_t{64}, size_t{65}}) lengths.push_back(n);
  for (size_t n : lengths) {
    for (Kind kind : {Kind::kAscii, Kind::kUtf8, Kind::kLatin1None}) {
      const Sample s = MakeSample(kind, n);
      host::StringRef fresh(host::NewString(s.bytes, kREALEncodingNone));
      ASSERT_EQ(Result(build(s.bytes.data(), static_cast<int32_t>(s.bytes.size()))), See(fresh.Get()))
          << s.bytes.size() << " bytes";
    }
    host::StringRef zeros(host::NewString(std::string(n, '\0'), kREALEncodingNone));
    ASSERT_EQ(Result(build(nullptr, static_cast<int32_t>(n))), See(zeros.Get())) << n << " zeros";
  }
  for (const char *two : {"a\xE9",
                          "\xE9"
                          "a",
                          "\xC3\xA9", "ab"}) {
    host::StringRef fresh(host::NewString(two, kREALEncodingNone));
    ASSERT_EQ(Result(build(two, 2)), See(fresh.Get())) << two;
  }
  ExpectTaken({"Build.blank", "Build.short"});
}

// Random texts and calls, the same comparison: kinds, lengths to past two small blocks, and
// pieces anywhere, from a fixed seed so that a failure repeats.
TEST_P(ShortPathDifferentialTest, RandomCallsMatchTheGeneralPaths) {
  std::mt19937 random(20);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  auto any = [&] {
    return MakeSample(kKinds[pick(std::size(kKinds))], pick(2 * kSmallCapacity + 4),
                      static_cast<unsigned>(pick(26)));
  };
  for (int i = 0; i < 3000; ++i) {
    const Sample a = any(), b = any();
    host::StringRef ra(Read(a)), rb(Read(b)), fa(Fresh(a)), fb(Fresh(b));
    const int32_t n = Len()(ra.Get());
    const auto start = static_cast<int32_t>(pick(static_cast<size_t>(n) + 3)) - 1;
    const auto length = static_cast<int32_t>(pick(static_cast<size_t>(n) + 3)) - 1;
    switch (pick(3)) {
      case 0:
        ASSERT_EQ(Result(add_(ra.Get(), rb.Get())), Result(add_(fa.Get(), fb.Get())))
            << "call " << i << ": " << a.bytes.size() << " + " << b.bytes.size() << " bytes, tags "
            << a.encoding << " + " << b.encoding;
        break;
      case 1:
        ASSERT_EQ(Result(Mid()(ra.Get(), start, length)), Result(Mid()(fa.Get(), start, length)))
            << "call " << i << ": " << a.bytes.size() << " bytes, tag " << a.encoding << ", Mid(" << start
            << ", " << length << ")";
        break;
      default:
        ASSERT_EQ(Result(Right()(ra.Get(), length)), Result(Right()(fa.Get(), length)))
            << "call " << i << ": " << a.bytes.size() << " bytes, tag " << a.encoding << ", Right(" << length
            << ")";
    }
  }
  ExpectTaken({"Add.ascii", "Add.utf16", "Mid.one", "Mid.run", "Right.run"});
}

INSTANTIATE_TEST_SUITE_P(LedgerOnAndOff, ShortPathDifferentialTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? "Ledger" : "NoLedger";
                         });

}  // namespace
}  // namespace host_test
