// Joins that extend a string held once in its own block, or write in front of it in room kept
// before its text: the old string (the donor) must still read as it was through every host
// operation, and every block must come back once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/detail/short_paths.h"
#include "host_test_util.h"

namespace host_test {
namespace {

// Long enough to be extended in place rather than copied.
const std::string kBase = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";

class JoinInPlaceTest : public LedgerOnOrOffTest {
 public:
  REALAddStringProc add_ = Entry<REALAddStringProc>("RuntimeAddString");
  REALUnlockStringProc unlock_ = Entry<REALUnlockStringProc>("REALUnlockString");
  REALLockStringProc lock_ = Entry<REALLockStringProc>("REALLockString");
};

// The plug-in's ways of building text: each piece joined after the text so far (a mask) or in
// front of it (digits grouped from the right), which is then given up. The text comes out
// whole; in front, nearly every join writes in the room kept before the text, a copy per
// doubling of the block rather than per join.
TEST_P(JoinInPlaceTest, AccumulateThenUnlockBuildsTheWholeText) {
  struct Case {
    bool inFront;
    const char *start;
    uint32_t startEncoding;
    const char *piece;
    uint32_t pieceEncoding;
    int times;
  } cases[] = {
      {false, "0.", kREALEncodingNone, "0", kREALEncodingASCII, 40},     // short joins, each a small block
      {false, "$", kREALEncodingUTF16, " ", kREALEncodingASCII, 3000},   // widened, across blocks
      {false, "", kREALEncodingASCII, "ab", kREALEncodingASCII, 20000},  // past the size classes
      {false, "\xE2\x82\xAC", kREALEncodingUTF16, "\xC3\xA9", kREALEncodingUTF16, 700},
      {true, ".00", kREALEncodingNone, "7", kREALEncodingASCII, 300},  // digits, across classes
      {true, "$", kREALEncodingUTF16, " ", kREALEncodingASCII, 3000},  // widened in front
      {true, "", kREALEncodingASCII, "ab", kREALEncodingASCII, 20000},
      {true, "\xE2\x82\xAC", kREALEncodingUTF16, "\xC3\xA9", kREALEncodingUTF16, 700},
      {true, "z", kREALEncodingUTF8, "\xC3\xA9", kREALEncodingUTF8, 500},  // variable width
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.inFront ? "in front: " : "after: ") + c.start + " + " + c.piece);
    host::StringRef piece(Make(c.piece, c.pieceEncoding));
    REALstring acc = Make(c.start, c.startEncoding);
    std::string expected = c.start;
    const long before = host::ShortPathHits("Add.prepend");
    const long headersBefore = host::ShortPathHits("Unlock.header");
    for (int i = 0; i < c.times; ++i) {
      REALstring longer = c.inFront ? add_(piece.Get(), acc) : add_(acc, piece.Get());
      unlock_(acc);
      acc = longer;
      if (c.inFront) {
        expected.insert(0, c.piece);
      } else {
        expected += c.piece;
      }
    }
    EXPECT_EQ(host::ToUtf8(acc), expected);
    EXPECT_EQ(Len()(acc), static_cast<int32_t>(host::ToCodePoints(acc).size()));
    EXPECT_EQ(acc->buffer[0], static_cast<unsigned char>(acc->length & 0xFF));
    EXPECT_EQ(acc->buffer[acc->length + 1], 0);
    EXPECT_EQ(host::RefCount(piece.Get()), 1);
    if (c.inFront) {
      EXPECT_GE(host::ShortPathHits("Add.prepend") - before, c.times - 80);
      // and nearly every string given up is a header over the block the text went on in
      EXPECT_GE(host::ShortPathHits("Unlock.header") - headersBefore, c.times - 80);
    }
    unlock_(acc);
  }
}

// A donor kept alive reads as before through each operation, and the longer string too.
TEST_P(JoinInPlaceTest, DonorStillReadsAsItWas) {
  auto len = Len();
  auto mid = Mid();
  auto inStr = InStr();
  auto compare = Entry<REALCompareStringProc>("RuntimeStringCompare");
  struct Use {
    const char *name;
    void (*check)(JoinInPlaceTest *t, REALstring donor);
  };
  static REALLenProc sLen;
  static REALMidProc sMid;
  static REALInStrProc sInStr;
  static REALCompareStringProc sCompare;
  sLen = len;
  sMid = mid;
  sInStr = inStr;
  sCompare = compare;
  const Use uses[] = {
      {"Len", [](JoinInPlaceTest *, REALstring d) { EXPECT_EQ(sLen(d), 40); }},
      {"Mid",
       [](JoinInPlaceTest *, REALstring d) {
         host::StringRef m(sMid(d, 2, 5));
         EXPECT_EQ(host::ToUtf8(m.Get()), "bcdef");
       }},
      {"InStr",
       [](JoinInPlaceTest *, REALstring d) {
         host::StringRef tail(host::NewString("+", kREALEncodingASCII));  // just past its text
         EXPECT_EQ(sInStr(0, d, tail.Get()), 0);
       }},
      {"Compare",
       [](JoinInPlaceTest *, REALstring d) {
         host::StringRef same(host::NewString(kBase, kREALEncodingASCII));
         EXPECT_EQ(sCompare(d, same.Get()), 0);
       }},
      {"Add",
       [](JoinInPlaceTest *t, REALstring d) {
         host::StringRef x(host::NewString("x", kREALEncodingASCII));
         host::StringRef other(t->add_(d, x.Get()));
         EXPECT_EQ(host::ToUtf8(other.Get()), kBase + "x");
       }},
      {"AddAfter",
       [](JoinInPlaceTest *t, REALstring d) {
         host::StringRef x(host::NewString("x", kREALEncodingASCII));
         host::StringRef other(t->add_(x.Get(), d));
         EXPECT_EQ(host::ToUtf8(other.Get()), "x" + kBase);
       }},
      {"LockUnlock",
       [](JoinInPlaceTest *t, REALstring d) {
         t->lock_(d);
         t->unlock_(d);
         EXPECT_EQ(d->buffer[0], 40);  // its own length byte again after a host call
         EXPECT_EQ(d->buffer[41], 0);
       }},
      {"Format",
       [](JoinInPlaceTest *, REALstring d) {
         host::StringRef f(Format()(5, d));
         EXPECT_EQ(host::ToUtf8(f.Get()), kBase);
       }},
  };
  for (const Use &u : uses) {
    REALstring a = host::NewString(kBase, kREALEncodingASCII);
    host::StringRef tail(host::NewString("+-*", kREALEncodingASCII));
    REALstring b = add_(a, tail.Get());
    u.check(this, a);
    EXPECT_EQ(host::ToUtf8(a), kBase) << u.name;
    EXPECT_EQ(host::ToUtf8(b), kBase + "+-*") << u.name;
    EXPECT_EQ(b->buffer[0], 43) << u.name;
    unlock_(a);
    unlock_(b);
  }
}

// A string held twice may be read by its other holder straight from its buffer at any time, so
// a join copies it: its length byte and the NUL after its text stay its own.
TEST_P(JoinInPlaceTest, AStringHeldTwiceKeepsItsTextAfterAJoin) {
  REALstring a = host::NewString(kBase, kREALEncodingASCII);
  lock_(a);
  host::StringRef tail(host::NewString("+-*", kREALEncodingASCII));
  REALstring b = add_(a, tail.Get());
  EXPECT_EQ(a->buffer[0], 40);
  EXPECT_EQ(a->buffer[41], 0);
  EXPECT_EQ(reinterpret_cast<const char *>(a->buffer + 1), kBase);
  EXPECT_NE(a->buffer, b->buffer);
  unlock_(a);
  EXPECT_EQ(host::ToUtf8(a), kBase);
  unlock_(a);
  EXPECT_EQ(host::ToUtf8(b), kBase + "+-*");
  unlock_(b);
}

// Extension in place taken on purpose: text of width 0 (so no short join) held once and at
// least kExtendFrom bytes long, inside the smallest block up to its last byte and not one byte
// past it, and in a larger block; never below kExtendFrom, and never for a string held twice,
// whose other holder may read its length byte at any time.
TEST_P(JoinInPlaceTest, ExtendsInPlaceExactlyWhereItMay) {
  using host::detail::kExtendFrom;
  using host::detail::kSmallCapacity;
  auto text = [](size_t n) {  // UTF-8 of n bytes, an "é" first
    std::string t = "\xC3\xA9";
    while (t.size() < n) t.push_back(static_cast<char>('a' + t.size() % 26));
    return t;
  };
  struct Case {
    size_t left, right;
    int holders;
    bool extends;
  } cases[] = {
      {kExtendFrom, kSmallCapacity - kExtendFrom, 1, true},       // fills the smallest block
      {kSmallCapacity - 1, 1, 1, true},                           // its last byte
      {kExtendFrom, kSmallCapacity - kExtendFrom + 1, 1, false},  // one byte past it
      {kExtendFrom - 1, 1, 1, false},                             // too short to be worth it
      {kSmallCapacity + 20, 30, 1, true},                         // in a larger block
      {kExtendFrom, 1, 2, false},                                 // held twice
      {kSmallCapacity + 20, 30, 2, false},
  };
  for (const Case &c : cases) {
    const std::string left = text(c.left), right(c.right, '+');
    REALstring a = host::NewUtf8String(left);
    Len()(a);
    for (int i = 1; i < c.holders; ++i) lock_(a);
    host::StringRef b(host::NewString(right, kREALEncodingASCII));
    Len()(b.Get());
    long before = host::ShortPathHits("Add.extend");
    REALstring sum = add_(a, b.Get());
    EXPECT_EQ(host::ShortPathHits("Add.extend") - before, c.extends ? 1 : 0) << c.left << " + " << c.right;
    EXPECT_EQ(sum->buffer == a->buffer, c.extends) << c.left << " + " << c.right;
    if (!c.extends) {  // a's own length byte and NUL, as its other holder reads them
      EXPECT_EQ(a->buffer[0], static_cast<unsigned char>(c.left & 0xFF));
      EXPECT_EQ(a->buffer[c.left + 1], 0);
    }
    EXPECT_EQ(host::ToUtf8(a), left);
    EXPECT_EQ(host::ToUtf8(sum), left + right);
    EXPECT_EQ(Len()(sum), Len()(a) + static_cast<int32_t>(c.right));
    for (int i = 0; i < c.holders; ++i) unlock_(a);
    unlock_(sum);
  }
}

// Three strings along one block, given up in every order: joined after the first text, and
// in front of one kept with room before its text.
TEST_P(JoinInPlaceTest, ChainsFreedInAnyOrder) {
  const int orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  const std::string longer = kBase + kBase;
  struct Chain {
    const char *name;
    std::string texts[3];
    bool inFront;
  } chains[] = {
      {"after", {longer, longer + "-", longer + "--"}, false},
      {"in front", {"<" + longer, "-<" + longer, "--<" + longer}, true},
  };
  for (const Chain &c : chains) {
    SCOPED_TRACE(c.name);
    for (const auto &order : orders) {
      host::StringRef dash(host::NewString("-", kREALEncodingASCII));
      REALstring s[3];
      if (c.inFront) {
        host::StringRef angle(host::NewString("<", kREALEncodingASCII));
        REALstring base = host::NewString(longer, kREALEncodingASCII);
        s[0] = add_(angle.Get(), base);
        unlock_(base);
      } else {
        s[0] = host::NewString(longer, kREALEncodingASCII);
      }
      const long before = host::ShortPathHits(c.inFront ? "Add.prepend" : "Add.extend");
      s[1] = c.inFront ? add_(dash.Get(), s[0]) : add_(s[0], dash.Get());
      s[2] = c.inFront ? add_(dash.Get(), s[1]) : add_(s[1], dash.Get());
      EXPECT_EQ(host::ShortPathHits(c.inFront ? "Add.prepend" : "Add.extend") - before, 2);
      for (int k = 0; k < 3; ++k) {
        int i = order[k];
        EXPECT_EQ(host::ToUtf8(s[i]), c.texts[i]);
        unlock_(s[i]);
        for (int later = k + 1; later < 3; ++later)
          EXPECT_EQ(host::ToUtf8(s[order[later]]), c.texts[order[later]]);
      }
    }
  }
}

// A donor of a join in front reads as it was through each host operation (its length byte
// went to the longer string), and a string kept with room before its text extends at its end.
TEST_P(JoinInPlaceTest, FrontDonorStillReadsAsItWas) {
  const std::string longer = kBase + kBase;  // 80 characters
  const std::string donorText = "<" + longer;
  auto mid = Mid();
  auto compare = Entry<REALCompareStringProc>("RuntimeStringCompare");
  struct Use {
    const char *name;
    std::function<void(REALstring)> check;
  };
  const Use uses[] = {
      {"Len", [&](REALstring d) { EXPECT_EQ(Len()(d), 81); }},
      {"Mid", [&](REALstring d) { EXPECT_EQ(host::ToUtf8(host::StringRef(mid(d, 1, 4)).Get()), "<abc"); }},
      {"Compare",
       [&](REALstring d) {
         host::StringRef same(host::NewString(donorText, kREALEncodingASCII));
         EXPECT_EQ(compare(d, same.Get()), 0);
       }},
      {"AddAfter",
       [&](REALstring d) {
         host::StringRef x(host::NewString("x", kREALEncodingASCII));
         EXPECT_EQ(host::ToUtf8(host::StringRef(add_(d, x.Get())).Get()), donorText + "x");
       }},
      {"AddBefore",
       [&](REALstring d) {
         host::StringRef x(host::NewString("x", kREALEncodingASCII));
         EXPECT_EQ(host::ToUtf8(host::StringRef(add_(x.Get(), d)).Get()), "x" + donorText);
       }},
      {"LockUnlock",
       [&](REALstring d) {
         lock_(d);
         unlock_(d);
         EXPECT_EQ(d->buffer[0], 81);  // its own length byte again after a host call
         EXPECT_EQ(d->buffer[82], 0);
       }},
      {"Format",
       [&](REALstring d) { EXPECT_EQ(host::ToUtf8(host::StringRef(Format()(5, d)).Get()), donorText); }},
  };
  for (const Use &u : uses) {
    SCOPED_TRACE(u.name);
    host::StringRef angle(host::NewString("<", kREALEncodingASCII));
    host::StringRef dash(host::NewString("-", kREALEncodingASCII));
    REALstring base = host::NewString(longer, kREALEncodingASCII);
    REALstring a = add_(angle.Get(), base);  // room kept before its text
    unlock_(base);
    REALstring b = add_(dash.Get(), a);
    u.check(a);
    EXPECT_EQ(host::ToUtf8(a), donorText);
    EXPECT_EQ(host::ToUtf8(b), "-" + donorText);
    EXPECT_EQ(b->buffer[0], 82);
    unlock_(a);
    // Its text ends where its block does: a join after it copies, and both read whole.
    host::StringRef tail(host::NewString("+", kREALEncodingASCII));
    REALstring c = add_(b, tail.Get());
    EXPECT_EQ(host::ToUtf8(c), "-" + donorText + "+");
    EXPECT_EQ(host::ToUtf8(b), "-" + donorText);
    unlock_(b);
    unlock_(c);
  }
}

// A donor given up twice is a dead unlock the ledger sees, not a second free of the block.
TEST(JoinInPlaceLedger, SecondUnlockOfADonorIsSeen) {
  auto add = Entry<REALAddStringProc>("RuntimeAddString");
  auto unlock = Entry<REALUnlockStringProc>("REALUnlockString");
  host::ResetTestFacilities();
  host::StartLedger();
  REALstring a = host::NewString(kBase, kREALEncodingASCII);
  host::StringRef d(host::NewString("d", kREALEncodingASCII));
  REALstring b = add(a, d.Get());
  unlock(a);
  unlock(a);
  EXPECT_EQ(host::ToUtf8(b), kBase + "d");
  unlock(b);
  d.Reset();
  host::LedgerReport report = host::CheckLedger();
  EXPECT_EQ(report.live, 0);
  EXPECT_EQ(report.unlocksOfDead, 1);
  host::StopLedger();
}

INSTANTIATE_TEST_SUITE_P(LedgerOnAndOff, JoinInPlaceTest, ::testing::Bool());

}  // namespace
}  // namespace host_test
