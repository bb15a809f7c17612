// Compiling currency masks into their records, and emptying them again.
#include <string.h>

#include "CurrencyFormatter/CurrencyMask.h"
#include "currency_fixture.h"

namespace {

constexpr const char *kNil = nullptr;

struct MaskCase {
  const char *mask;
  const char *prefix;  // kNil: the field must be nil
  const char *suffix;
  int32_t decimals;
  const char *fractionFormat;
  int32_t groupSize;
  int32_t lastGroupSize;
  int32_t groupIndex;
};

const MaskCase kMaskCases[] = {
    {"$#,##0.00", "$", kNil, 2, "0.00", 3, 0, 1},
    {"-$#,##0.00", "-$", kNil, 2, "0.00", 3, 0, 1},
    {"($#,##0.00)", "($", ")", 2, "0.00", 3, 0, 1},
    {"#,##0.00 $", kNil, " $", 2, "0.00", 3, 0, 1},
    {"#,##,##0.00", kNil, kNil, 2, "0.00", 2, 3, 2},
    {"#,###,###,##0.00", kNil, kNil, 2, "0.00", 3, 6, 2},
    {"#,##,", kNil, kNil, -1, kNil, 2, 0, 2},
    {"#,##0", kNil, kNil, -1, kNil, 3, 0, 1},
    {"#,##0.", kNil, kNil, 0, "0.", 3, 0, 1},
    {"0.00.0", kNil, kNil, 1, "0.0", 0, 0, 0},
    {"#,##0.0#", kNil, kNil, 1, "0.0", 4, 0, 1},
    {"#,##0 .00", kNil, " ", 2, "0.00", 3, 0, 1},
    {"abc", kNil, "abc", -1, kNil, 0, 0, 0},
    {"", kNil, kNil, -1, kNil, 0, 0, 0},
    // Placeholders before the first comma count nowhere.
    {"###,##0.00", kNil, kNil, 2, "0.00", 3, 0, 1},
    // Literal text between number characters goes to the suffix, symbol and sign in place.
    {"0-0$x", kNil, "-$x", -1, kNil, 0, 0, 0},
};

class MaskCompilerTest : public CurrencyTest {
 protected:
  REALobject instance_ = nullptr;
  void SetUp() override {
    CurrencyTest::SetUp();
    instance_ = NewFormatter(Linked());
  }
  // A host string of the test's own, given up at the end of the test.
  REALstring Text(const char *utf8) {
    REALstring s = host::NewUtf8String(utf8);
    texts_.push_back(host::StringRef(s));
    return s;
  }
  void TearDown() override {
    texts_.clear();
    CurrencyTest::TearDown();
  }

 private:
  std::vector<host::StringRef> texts_;
};

void ExpectText(REALstring actual, const char *expected, const char *field) {
  if (!expected) {
    EXPECT_EQ(actual, nullptr) << field << " should be nil, is " << Show(actual);
  } else {
    EXPECT_EQ(Show(actual), "\"" + std::string(expected) + "\"") << field;
  }
}

TEST_F(MaskCompilerTest, TableOfMasks) {
  for (const MaskCase &c : kMaskCases) {
    SCOPED_TRACE(std::string("mask \"") + c.mask + "\"");
    CompiledCurrencyMask mask;
    memset(&mask, 0x5A, sizeof mask);  // a record never compiled may hold anything
    REALstring format = Text(c.mask);
    CompileMask(instance_, &mask, format);
    EXPECT_EQ(mask.compiled, 1);
    ExpectText(mask.prefix, c.prefix, "prefix");
    ExpectText(mask.suffix, c.suffix, "suffix");
    EXPECT_EQ(mask.decimals, c.decimals);
    ExpectText(mask.fractionFormat, c.fractionFormat, "fractionFormat");
    EXPECT_EQ(mask.groupSize, c.groupSize);
    EXPECT_EQ(mask.lastGroupSize, c.lastGroupSize);
    EXPECT_EQ(mask.groupIndex, c.groupIndex);
    EXPECT_EQ(host::RefCount(format), 1) << "the caller's mask text keeps its one reference";
    for (REALstring s : {mask.prefix, mask.suffix, mask.fractionFormat}) {
      if (s) {
        EXPECT_EQ(host::RefCount(s), 1) << "the record holds exactly one reference";
      }
    }
    DisposeMask(&mask);
    EXPECT_EQ(mask.compiled, 0);
  }
}

TEST_F(MaskCompilerTest, NilMaskCompilesLikeEmpty) {
  CompiledCurrencyMask mask;
  memset(&mask, 0xA5, sizeof mask);
  CompileMask(instance_, &mask, nullptr);
  EXPECT_EQ(mask.compiled, 1);
  EXPECT_EQ(mask.prefix, nullptr);
  EXPECT_EQ(mask.suffix, nullptr);
  EXPECT_EQ(mask.decimals, -1);
  EXPECT_EQ(mask.fractionFormat, nullptr);
  EXPECT_EQ(mask.groupSize, 0);
  EXPECT_EQ(mask.lastGroupSize, 0);
  EXPECT_EQ(mask.groupIndex, 0);
  DisposeMask(&mask);
}

TEST_F(MaskCompilerTest, SymbolAndSignComeFromTheInstance) {
  struct SymbolCase {
    const char *symbol;  // kNil: no NSCurrencySymbol in the defaults
    const char *mask;
    const char *prefix;
    const char *suffix;
  } cases[] = {
      {"US$", "$#,##0.00", "US$", kNil},
      {"\u20ac", "#,##0.00 $", kNil, " \u20ac"},
      {"Fr.", "$ -#,##0.00$", "Fr. -", "Fr."},
      {kNil, "$#,##0.00", "", kNil},  // a nil symbol adds nothing: an empty prefix
  };
  for (const SymbolCase &c : cases) {
    SCOPED_TRACE(std::string("mask \"") + c.mask + "\"");
    Defaults defaults = UsDefaults();
    if (c.symbol) {
      defaults["NSCurrencySymbol"] = c.symbol;
    } else {
      defaults.erase("NSCurrencySymbol");
    }
    SetDefaults(defaults);
    REALobject instance = NewFormatter(Linked());  // a fresh instance reads the symbol anew
    CompiledCurrencyMask mask;
    CompileMask(instance, &mask, Text(c.mask));
    if (c.prefix && !*c.prefix) {
      EXPECT_EQ(host::ToUtf8(mask.prefix), "") << "prefix " << Show(mask.prefix);
    } else {
      ExpectText(mask.prefix, c.prefix, "prefix");
    }
    ExpectText(mask.suffix, c.suffix, "suffix");
    DisposeMask(&mask);
  }
}

TEST_F(MaskCompilerTest, RecordKeepsTheSymbolOfItsCompileTime) {
  CompiledCurrencyMask mask;
  CompileMask(instance_, &mask, Text("$0"));
  ExpectText(mask.prefix, "$", "prefix");
  // The symbol is cached by the instance; a later change of the settings does not reach it.
  Defaults defaults = UsDefaults();
  defaults["NSCurrencySymbol"] = "EUR";
  SetDefaults(defaults);
  CompiledCurrencyMask again;
  CompileMask(instance_, &again, Text("$0"));
  ExpectText(again.prefix, "$", "prefix");
  DisposeMask(&again);
  DisposeMask(&mask);
}

TEST_F(MaskCompilerTest, DisposeGivesUpEachStringOnceAndAllowsRecompiling) {
  CompiledCurrencyMask mask;
  CompileMask(instance_, &mask, Text("($#,##0.00)"));
  REALstring held[] = {mask.prefix, mask.suffix, mask.fractionFormat};
  for (REALstring s : held) {
    ASSERT_NE(s, nullptr);
    host::LockString(s);  // keep them alive to watch their counts
    EXPECT_EQ(host::RefCount(s), 2);
  }
  DisposeMask(&mask);
  EXPECT_EQ(mask.compiled, 0);
  for (REALstring s : held) {
    EXPECT_EQ(host::RefCount(s), 1);
    host::UnlockString(s);
  }
  CompileMask(instance_, &mask, Text("0.0"));
  EXPECT_EQ(mask.compiled, 1);
  EXPECT_EQ(mask.decimals, 1);
  DisposeMask(&mask);
}

TEST_F(MaskCompilerTest, DisposeOfRecordWithoutStringsStillClearsCompiled) {
  CompiledCurrencyMask mask;
  CompileMask(instance_, &mask, Text("0"));
  ASSERT_EQ(mask.prefix, nullptr);
  ASSERT_EQ(mask.suffix, nullptr);
  ASSERT_EQ(mask.fractionFormat, nullptr);
  long liveBefore = host::LiveStringCount();
  DisposeMask(&mask);
  EXPECT_EQ(mask.compiled, 0);
  EXPECT_EQ(host::LiveStringCount(), liveBefore);
}

TEST_F(MaskCompilerTest, EveryAllocationFailureGivesTheWholeMaskOrAnEmptyRecord) {
  // Fail each string allocation of one compile in turn: no reference is lost or given up
  // twice, and a record that lost a piece (it would render every later amount wrongly) is
  // emptied, to be compiled again on the next use. With the symbol cached first, every
  // failure lands in the compiler's own strings.
  REALstring format = Text("($#,##0.00)");
  for (bool symbolCached : {false, true}) {
    for (long n = 1;; n++) {
      SCOPED_TRACE(::testing::Message() << (symbolCached ? "symbol cached, " : "") << "allocation " << n);
      REALobject instance = NewFormatter(Linked());
      if (symbolCached) Call(Linked(), instance, "CurrencySymbol");
      long before = host::StringAllocationCount();
      host::FailStringAllocationAt(n);
      CompiledCurrencyMask mask;
      CompileMask(instance, &mask, format);
      host::FailStringAllocationAt(0);
      bool whole = n > host::StringAllocationCount() - before;
      if (symbolCached) {
        EXPECT_EQ(mask.compiled, whole ? 1 : 0);
        ExpectText(mask.prefix, whole ? "($" : kNil, "prefix");
        ExpectText(mask.suffix, whole ? ")" : kNil, "suffix");
        ExpectText(mask.fractionFormat, whole ? "0.00" : kNil, "fractionFormat");
        EXPECT_EQ(mask.decimals, whole ? 2 : -1);
        EXPECT_EQ(mask.groupSize, whole ? 3 : 0);
        EXPECT_EQ(mask.groupIndex, whole ? 1 : 0);
      }
      DisposeMask(&mask);
      Release(Linked(), instance);
      host::LedgerReport report = host::CheckLedger();
      ASSERT_EQ(report.unlocksOfDead, 0);
      ASSERT_EQ(report.live, 1) << ::testing::PrintToString(report.liveTexts);  // the format itself
      if (whole) break;
    }
  }
}

}  // namespace

namespace {

const char *const kLen = "call Len(str as String) as Integer";
const char *const kMid = "call Mid(source as String, start as Integer, length as Integer) as String";
const char *const kBuild = "call REALBuildString";
const char *const kEncoding = "call REALSetStringEncoding";
const char *const kCompare = "call RuntimeStringCompare";
const char *const kAdd = "call RuntimeAddString";
const char *const kLock = "call REALLockString";
const char *const kUnlock = "call REALUnlockString";

TEST_F(MaskCompilerTest, HostCallsInTheirOrder) {
  host::StringRef format(host::NewUtf8String("$0"));
  CompiledCurrencyMask mask;
  CompileMask(instance_, &mask, format.Get());  // every entry looked up, the symbol cached
  DisposeMask(&mask);
  host::EnableCallLog(true);
  host::ClearCallLog();
  CompileMask(instance_, &mask, format.Get());
  std::vector<std::string> expected = {kLen};
  for (int i = 0; i < 6; i++) expected.insert(expected.end(), {kBuild, kEncoding});
  // "$": not one of the four number characters, equal to "$": the symbol, with its own lock.
  expected.insert(expected.end(), {kMid, kCompare, kCompare, kCompare, kCompare, kCompare, kLock, kAdd,
                                   kUnlock, kUnlock, kUnlock});
  // "0": a number character at the second comparison; it closes the prefix.
  expected.insert(expected.end(), {kMid, kCompare, kCompare, kUnlock});
  for (int i = 0; i < 6; i++) expected.push_back(kUnlock);
  EXPECT_EQ(plugin_test::LogEntries("call "), expected);
  host::EnableCallLog(false);
  DisposeMask(&mask);
}

}  // namespace
