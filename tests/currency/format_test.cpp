// Amounts formatted through the registered Format methods of the loaded module.
#include <math.h>
#include <stdlib.h>

#include <limits>

#include "CurrencyFormatter/AmountFormatter.h"
#include "CurrencyFormatter/CurrencyMask.h"
#include "MacPlatform/Settings.h"
#include "currency_fixture.h"
#include "host/test_facilities.h"

namespace {

struct FormatCase {
  double value;
  // When this is null, negative is not looked at.
  const char *positive;  // nullptr: the one-argument Format with the user's formats
  const char *negative;
  const char *expected;
};

class FormatTest : public CurrencyTest {
 protected:
  std::string FormatOne(REALobject f, double value) {
    std::vector<host::Value> args;
    args.push_back(host::Value::OfDouble(value));
    return CallText(Module(), f, "Format", std::move(args));
  }
  std::string FormatTwo(REALobject f, double value, const char *positive, const char *negative) {
    std::vector<host::Value> args;
    args.push_back(host::Value::OfDouble(value));
    args.push_back(host::Value::OfUtf8(positive));
    args.push_back(host::Value::OfUtf8(negative));
    return CallText(Module(), f, "Format", std::move(args));
  }
  // One instance serves the whole table, so the user's formats are compiled at the first case that
  // needs them and reused by the rest. Settings must therefore be in place before this is called.
  void RunCases(const FormatCase *cases, size_t count) {
    REALobject f = NewFormatter(Module());
    for (size_t i = 0; i < count; i++) {
      const FormatCase &c = cases[i];
      SCOPED_TRACE(::testing::Message() << "Format(" << c.value << (c.positive ? ", \"" : "")
                                        << (c.positive ? c.positive : "") << (c.positive ? "\")" : ")"));
      std::string got = c.positive ? FormatTwo(f, c.value, c.positive, c.negative) : FormatOne(f, c.value);
      EXPECT_EQ(got, c.expected);
    }
  }
};

// The sign picks the format before any rounding: -0.004 is below zero and shows as "($0.00)",
// while -0.0 is not and shows as "$0.00". A mask without digit places, such as "abc" or an empty
// one, still gets the truncated whole part in front of its text.
TEST_F(FormatTest, AmountsWithTheUsSettings) {
  const FormatCase cases[] = {
      {0, nullptr, nullptr, "$0.00"},
      {5, nullptr, nullptr, "$5.00"},
      {123, nullptr, nullptr, "$123.00"},
      {1234.5, nullptr, nullptr, "$1,234.50"},
      {1234567.891, nullptr, nullptr, "$1,234,567.89"},
      {2147483647.75, nullptr, nullptr, "$2,147,483,647.75"},
      {-1234.5, nullptr, nullptr, "($1,234.50)"},
      {-0.0, nullptr, nullptr, "$0.00"},
      {-0.004, nullptr, nullptr, "($0.00)"},
      {1234.5, "#,##0.00 $", "-#,##0.00 $", "1,234.50 $"},
      {-1234.5, "#,##0.00 $", "-#,##0.00 $", "-1,234.50 $"},
      {1234567.891, "#,##,##0.00", "-#,##,##0.00", "12,34,567.89"},
      {123456, "#,##,##0.00", "-#,##,##0.00", "1,23,456.00"},
      {1234567, "#,##,", "-#,##,", "1234567"},
      {1234.9, "#,##0", "-#,##0", "1,234"},
      {1234.5, "#,##0.", "-#,##0.", "1,234."},
      {1234.5, "abc", "-abc", "1234abc"},
      {1234.5, "", "", "1234"},
  };
  RunCases(cases, std::size(cases));
}

// With one comma the group size repeats to the left. With two, the places after the second comma
// size the rightmost group and those between the commas size the others. A third comma does not
// split again: "###,##0" counts as six places, so 12345678 becomes 12 and 345678.
TEST_F(FormatTest, GroupingEdges) {
  const FormatCase cases[] = {
      {999, "#,##0", "-#,##0", "999"},
      {1000, "#,##0", "-#,##0", "1,000"},
      {123456789, "#,##0", "-#,##0", "123,456,789"},
      {12345678, "#,###,###,##0", "-#,###,###,##0", "12,345678"},  // rightmost group of six
      {1234, "#,0", "-#,0", "1,2,3,4"},
      {1234, "#,", "-#,", "1234"},                 // a group size of 0 never completes a group
      {1234567, "#,,###", "-#,,###", "1234,567"},  // the rightmost group, then groups of 0
      {7, "#,##,##0", "-#,##,##0", "7"},
  };
  RunCases(cases, std::size(cases));
}

// The no-break space takes two bytes in UTF-8, so this also covers a separator longer than one
// byte, put in twice in one amount.
TEST_F(FormatTest, SeparatorsAndSymbolFromTheSettings) {
  Defaults defaults = EuroDefaults();
  defaults["NSThousandsSeparator"] = "\u00a0";
  SetDefaults(defaults);
  const FormatCase cases[] = {
      {1234567.5, nullptr, nullptr, "1\u00a0234\u00a0567,50 \u20ac"},
      {-12.25, nullptr, nullptr, "-12,25 \u20ac"},
  };
  RunCases(cases, std::size(cases));
}

// An erased key does not fall back to a US value. Without the point, the whole part 1234 and the
// fraction 50 run together as "$123450". The minus sign or brackets are text of the negative
// format, so they vanish along with it.
TEST_F(FormatTest, MissingSeparatorsAndFormats) {
  Defaults defaults = UsDefaults();
  defaults.erase("NSDecimalSeparator");
  defaults.erase("NSThousandsSeparator");
  defaults.erase("NSNegativeCurrencyFormatString");
  SetDefaults(defaults);
  const FormatCase cases[] = {
      {1234.5, nullptr, nullptr, "$123450"},  // no point, no separator
      {-1234.5, nullptr, nullptr, "1234"},    // no negative format: the bare digits
  };
  RunCases(cases, std::size(cases));
}

// The fraction is rounded to the mask's places, and when it reaches a whole unit, one is added to
// the whole part before grouping. For 999.995 the fraction becomes 1.00, the whole part goes from
// 999 to 1000, and only then does the separator go in. With one place, .96 carries and .94 does
// not.
TEST_F(FormatTest, FractionThatRoundsToAUnitCarries) {
  const FormatCase cases[] = {
      {0.999, nullptr, nullptr, "$1.00"},
      {12.999, nullptr, nullptr, "$13.00"},
      {-12.999, nullptr, nullptr, "($13.00)"},
      {999.995, nullptr, nullptr, "$1,000.00"},  // the carry can add a group
      {2147483647.999, nullptr, nullptr, "$2,147,483,648.00"},
      {0.995, nullptr, nullptr, "$0.99"},  // just below .995 as a double: no carry
      {0.9951, nullptr, nullptr, "$1.00"},
      {0.96, "0.0", "-0.0", "1.0"},
      {0.94, "0.0", "-0.0", "0.9"},
      {9.9999999, "0.000000", "-0.000000", "10.000000"},
      // Without decimal places the whole part stays truncated.
      {1234.9, "#,##0", "-#,##0", "1,234"},
      {0.999, "#,##0.", "-#,##0.", "0."},
  };
  RunCases(cases, std::size(cases));
}

// The values step over the limits of likely shortcuts. 2147483648 is one more than a signed 32-bit
// integer holds, 4503599627370495.5 lies just under 2^52, where a double can still hold a half,
// and 1e20 is too large even for an unsigned 64-bit integer.
TEST_F(FormatTest, WholePartIsExactBeyondThirtyTwoBits) {
  const FormatCase cases[] = {
      {2147483648.0, nullptr, nullptr, "$2,147,483,648.00"},
      {3e9, nullptr, nullptr, "$3,000,000,000.00"},
      {-3e9, nullptr, nullptr, "($3,000,000,000.00)"},
      {1e15, nullptr, nullptr, "$1,000,000,000,000,000.00"},
      {4503599627370495.5, nullptr, nullptr, "$4,503,599,627,370,495.50"},
      {9007199254740993.0, nullptr, nullptr, "$9,007,199,254,740,992.00"},  // the double's own value
      {1e20, "0", "-0", "100000000000000000000"},
  };
  RunCases(cases, std::size(cases));
}

// The word replaces the digits, point and fraction together, while the text around them stays.
// Negative infinity is below zero, so it takes the negative format and its brackets or minus.
TEST_F(FormatTest, NotANumberAndInfinitiesStandBetweenPrefixAndSuffix) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const FormatCase cases[] = {
      {nan, nullptr, nullptr, "$NaN"},
      {-nan, nullptr, nullptr, "$NaN"},  // a NaN is not below zero, whatever its sign bit
      {inf, nullptr, nullptr, "$INF"},
      {-inf, nullptr, nullptr, "($INF)"},
      {inf, "#,##0.00 $", "-#,##0.00 $", "INF $"},
      {-inf, "#,##0.00 $", "-#,##0.00 $", "-INF $"},
  };
  RunCases(cases, std::size(cases));
}

// -0.0 < 0 is false, so the positive format is used. The mask "neg" would give itself away in the
// result if the sign bit were tested instead.
TEST_F(FormatTest, NegativeZeroShowsNoMinus) {
  const FormatCase cases[] = {
      {-0.0, nullptr, nullptr, "$0.00"},
      {-0.0, "0", "-0", "0"},
      {-0.0, "0.0", "neg", "0.0"},
  };
  RunCases(cases, std::size(cases));
}

TEST_F(FormatTest, EachUserFormatIsReadOnFirstNeed) {
  REALobject f = NewFormatter(Module());
  // Logging starts after the instance is made, so the counts cover reads made while formatting.
  MPEventLogEnable(1);
  for (double v : {1.0, 2.5, 0.0, -0.0}) FormatOne(f, v);
  EXPECT_EQ(EventCount("objc stringForKey: NSPositiveCurrencyFormatString"), 1);
  EXPECT_EQ(EventCount("objc stringForKey: NSNegativeCurrencyFormatString"), 0)
      << "an instance that formats no negative amount never reads the negative format";
  for (double v : {-1.0, -2.0}) FormatOne(f, v);
  EXPECT_EQ(EventCount("objc stringForKey: NSNegativeCurrencyFormatString"), 1);
  EXPECT_EQ(EventCount("objc stringForKey: NSPositiveCurrencyFormatString"), 1);
}

// A compiled mask holds the symbol's text as well as the layout, and belongs to one instance. The
// old instance goes on showing "$1.00" after both have changed, while a new one reads the settings
// again and shows "1.00 EUR".
TEST_F(FormatTest, CompiledMasksOutliveChangedSettings) {
  REALobject f = NewFormatter(Module());
  EXPECT_EQ(FormatOne(f, 1), "$1.00");
  Defaults defaults = UsDefaults();
  defaults["NSPositiveCurrencyFormatString"] = "#,##0.00 $";
  defaults["NSCurrencySymbol"] = "EUR";
  SetDefaults(defaults);
  EXPECT_EQ(FormatOne(f, 1), "$1.00");
  REALobject fresh = NewFormatter(Module());
  EXPECT_EQ(FormatOne(fresh, 1), "1.00 EUR");
}

// A format that was not there counts as read too. Putting the key back does not make the same
// instance look again, so 1234.5 stays "1234".
TEST_F(FormatTest, MissingUserFormatStaysCompiledAsBareDigits) {
  Defaults defaults = UsDefaults();
  defaults.erase("NSPositiveCurrencyFormatString");
  SetDefaults(defaults);
  REALobject f = NewFormatter(Module());
  EXPECT_EQ(FormatOne(f, 1234.5), "1234");
  SetDefaults(UsDefaults());
  EXPECT_EQ(FormatOne(f, 1234.5), "1234");
}

TEST_F(FormatTest, FormatWithTwoFormatsLeavesTheirReferences) {
  REALobject f = NewFormatter(Module());
  const host::RegisteredClass *cls = Module().FindClass("CurrencyFormatter");
  host::StringRef positive(host::NewUtf8String("$#,##0.00"));
  host::StringRef negative(host::NewUtf8String("($#,##0.00)"));
  for (double v : {1234.5, -1234.5}) {
    std::vector<host::Value> args;
    args.push_back(host::Value::OfDouble(v));
    // This extra reference is for the argument value, which gives it up when args is destroyed.
    // The StringRef outside the loop keeps its own.
    host::LockString(positive.Get());
    args.push_back(host::Value::OfString(positive.Get()));
    host::LockString(negative.Get());
    args.push_back(host::Value::OfString(negative.Get()));
    host::Value out;
    std::string error;
    for (const host::RegisteredMethod &m : cls->methods) {
      if (m.declaration.name == "Format" && m.declaration.parameters.size() == 3) {
        ASSERT_TRUE(Module().Call(f, *cls, m, args, &out, &error)) << error;
      }
    }
    // One reference is the StringRef's and one the argument's, which is still alive here. A count
    // of 1 would mean Format released a string it was only lent, and 3 that it kept one.
    EXPECT_EQ(host::RefCount(positive.Get()), 2);
    EXPECT_EQ(host::RefCount(negative.Get()), 2);
    EXPECT_EQ(host::ToUtf8(out.string), v > 0 ? "$1,234.50" : "($1,234.50)");
  }
  // Both argument lists are gone by now, leaving the reference each string was created with.
  EXPECT_EQ(host::RefCount(positive.Get()), 1);
  EXPECT_EQ(host::RefCount(negative.Get()), 1);
}

TEST_F(FormatTest, EveryAllocationFailureLosesNoReference) {
  // Each string allocation of one Format fails in turn, on a fresh instance (which compiles
  // its mask) and on a warm one; the text may come out short, but no reference may be lost
  // or given up twice.
  for (bool warm : {false, true}) {
    // The two values take different paths: the first needs the negative format and two separators,
    // the second carries its fraction into the whole part.
    for (double value : {-1234567.891, 0.999}) {
      for (long n = 1;; n++) {
        SCOPED_TRACE(::testing::Message() << (warm ? "warm " : "cold ") << value << ", allocation " << n);
        REALobject f = NewFormatter(Module());
        if (warm) FormatOne(f, value);
        // Taken after the instance is made and warmed, so n counts only the allocations of the
        // Format under test.
        long before = host::StringAllocationCount();
        host::FailStringAllocationAt(n);
        FormatOne(f, value);
        // Turned off before the release and the next round, so a failure point that was not
        // reached cannot strike there.
        host::FailStringAllocationAt(0);
        long made = host::StringAllocationCount() - before;
        Release(Module(), f);
        // Checked only after the release, since a live instance rightly holds the strings of its
        // compiled masks.
        host::LedgerReport report = host::CheckLedger();
        ASSERT_TRUE(report.Balanced())
            << report.live << " live: " << ::testing::PrintToString(report.liveTexts) << ", "
            << report.unlocksOfDead << " late unlocks";
        // Ends the search once the call made fewer than n allocations: with 20 made, the round for
        // n = 21 is the last.
        if (n > made) break;
      }
    }
  }
}

TEST_F(FormatTest, WithoutStringCompareEveryCharacterIsLiteral) {
  // Must come before the module is loaded and used, because an entry is looked up at first use.
  // The module from SetUp is left alone.
  host::SetMissingEntries({"RuntimeStringCompare"});
  host::LoadedPlugin &fresh = FreshModule();  // its wrappers have looked nothing up yet
  REALobject f = NewFormatter(fresh);
  std::vector<host::Value> args;
  args.push_back(host::Value::OfDouble(12.5));
  args.push_back(host::Value::OfUtf8("$#,##0.00"));
  args.push_back(host::Value::OfUtf8("-$#,##0.00"));
  // No character is recognised as a digit place, point or symbol, so the mask has no number in it.
  // The truncated 12 goes in front and the whole mask follows as plain text.
  EXPECT_EQ(CallText(fresh, f, "Format", std::move(args)), "12$#,##0.00");
}

TEST_F(FormatTest, LocaleOfTheProcessWithoutAFile) {
  MPSetDefaultsFile(nullptr, 0);
  // These take precedence over LANG and would hide the German locale set below.
  for (const char *name : {"LC_ALL", "LC_MONETARY", "LC_NUMERIC"}) unsetenv(name);
  const char *oldLang = getenv("LANG");
  // Copied at once, because the pointer from getenv may no longer be valid after setenv.
  std::string saved = oldLang ? oldLang : "";
  setenv("LANG", "de_DE.UTF-8", 1);
  REALobject f = NewFormatter(Module());
  EXPECT_EQ(FormatOne(f, 1234.5), "1.234,50\u00a0\u20ac");
  Release(Module(), f);
  // Tests the pointer, not the text, so a LANG that was set but empty is put back as empty and not
  // removed.
  if (oldLang) {
    setenv("LANG", saved.c_str(), 1);
  } else {
    unsetenv("LANG");
  }
}

}  // namespace

namespace {

// Pins the exact sequence of host calls for one amount. It uses the linked copy because
// CompileMask and FormatCurrency are called directly, not through a registered method.
TEST_F(FormatTest, AmountHostCallsInTheirOrder) {
  const char *const kFormat = "call Format(value as Double, format as String) as String";
  const char *const kRight = "call Right(s as String, Count as Integer) as String";
  const char *const kInStr = "call InStr(start as Integer, s as String, find as String) as Integer";
  const char *const kBuild = "call REALBuildString";
  const char *const kEncoding = "call REALSetStringEncoding";
  const char *const kAdd = "call RuntimeAddString";
  const char *const kLock = "call REALLockString";
  const char *const kUnlock = "call REALUnlockString";

  REALobject f = NewFormatter(Linked());
  host::StringRef format(host::NewUtf8String("0.0"));
  CompiledCurrencyMask mask;
  CompileMask(f, &mask, format.Get());
  // With one decimal place 0.96 rounds up to 1.0, so this warm-up goes through the carry branch
  // too. Without it, the first logged case would also show calls that happen only once.
  host::UnlockString(FormatCurrency(f, &mask, 0.96));  // every entry looked up, the point cached

  struct {
    double value;
    const char *text;
    // Says whether the extra group of calls is expected: .5 is far from a whole unit, while .96
    // rounds to 1.0 and turns 1.96 into "2.0".
    bool carries;
  } cases[] = {{1.5, "1.5", false}, {1.96, "2.0", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    host::EnableCallLog(true);
    host::ClearCallLog();
    // Takes over the returned reference and gives it up at the end of the round, after the log has
    // been compared, so that unlock is not in the expected list.
    host::StringRef result(FormatCurrency(f, &mask, c.value));
    std::vector<std::string> expected = {kLock, kFormat};
    // Only a fraction on the edge of a whole unit asks the host whether it rounded up.
    if (c.carries) expected.insert(expected.end(), {kBuild, kEncoding, kInStr, kUnlock});
    expected.insert(expected.end(),
                    {kRight, kAdd, kUnlock, kUnlock, kUnlock, kBuild, kEncoding, kFormat, kUnlock, kLock,
                     kAdd, kUnlock, kUnlock, kUnlock, kAdd, kAdd, kUnlock, kUnlock});
    EXPECT_EQ(plugin_test::LogEntries("call "), expected);
    host::EnableCallLog(false);
    EXPECT_EQ(host::ToUtf8(result.Get()), c.text);
  }
  // This mask was compiled by hand and belongs to no instance, so its strings must be given up
  // here, before TearDown checks the balance.
  DisposeMask(&mask);
}

}  // namespace
