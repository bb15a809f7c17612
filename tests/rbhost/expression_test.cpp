/*
 * Feeds text to ParseExpression, which fills an Expression with a class name, a method and typed
 * arguments, or returns false with a one-line message. The tests go from accepted forms, through
 * malformed ones and the words for non-finite Doubles, to the exact wording of number errors.
 * Columns in messages and in wideIntegerColumn count from 1 over the whole text, so in F(1) the
 * digit is at column 3.
 */
#include "expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using rbhost::Argument;

TEST(ExpressionTest, ParsesNamesAndArguments) {
  rbhost::Expression e;
  std::string error;
  // Blanks at both ends and around arguments are skipped. A doubled quote inside a string stands
  // for one, so "a""b" gives a"b. A minus may precede a hex number: -&h10 is -16.
  ASSERT_TRUE(rbhost::ParseExpression(" CurrencyFormatter.Format( -1234.5 , \"a\"\"b\", True,&hFF, -&h10 ) ",
                                      &e, &error))
      << error;
  EXPECT_EQ(e.className, "CurrencyFormatter");
  EXPECT_EQ(e.method, "Format");
  ASSERT_EQ(e.arguments.size(), 5u);
  EXPECT_EQ(e.arguments[0].kind, Argument::kDouble);
  EXPECT_EQ(e.arguments[0].real, -1234.5);
  EXPECT_EQ(e.arguments[1].kind, Argument::kString);
  EXPECT_EQ(e.arguments[1].text, "a\"b");
  EXPECT_EQ(e.arguments[2].kind, Argument::kBoolean);
  EXPECT_TRUE(e.arguments[2].boolean);
  EXPECT_EQ(e.arguments[3].integer, 255);
  EXPECT_EQ(e.arguments[4].integer, -16);

  struct Case {
    const char *text;
    Argument::Kind kind;
    // A double holds every 32-bit integer and both booleans exactly, so one field serves all three
    // kinds.
    double value;
    // The column is that of the first digit, past any sign: 3 for F(2147483648), 4 for
    // F(-2147483649). It stays 0 for F(1e15), which is as large but written with an exponent and
    // so a Double from the start.
    size_t wideIntegerColumn = 0;  // where a wide integer starts, for its refusal elsewhere
  } cases[] = {
      {"F(0)", Argument::kInteger, 0},
      {"F(-2147483648)", Argument::kInteger, -2147483648.0},
      {"F(2147483647)", Argument::kInteger, 2147483647},
      {"F(&hFFFFFFFF)", Argument::kInteger, -1},
      {"F(1e15)", Argument::kDouble, 1e15},
      {"F(-0.0)", Argument::kDouble, -0.0},
      {"F(.5)", Argument::kDouble, 0.5},
      {"F(false)", Argument::kBoolean, 0},
      {"F(2147483648)", Argument::kDouble, 2147483648.0, 3},
      {"F(-2147483649)", Argument::kDouble, -2147483649.0, 4},
      {"F(99999999999999999999)", Argument::kDouble, 1e20, 3},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(rbhost::ParseExpression(c.text, &e, &error)) << c.text << ": " << error;
    // e still holds the five arguments of the first parse, so a size of 1 also shows that each
    // parse drops what the last one left.
    ASSERT_EQ(e.arguments.size(), 1u);
    EXPECT_EQ(e.arguments[0].kind, c.kind) << c.text;
    // Only the member that belongs to the kind is read. The sign counts towards the integer range,
    // so -2147483648 stays an Integer though 2147483648 does not, and &hFFFFFFFF wraps to -1.
    double got = c.kind == Argument::kInteger  ? e.arguments[0].integer
                 : c.kind == Argument::kDouble ? e.arguments[0].real
                                               : e.arguments[0].boolean;
    EXPECT_EQ(got, c.value) << c.text;
    EXPECT_EQ(e.arguments[0].wideIntegerColumn, c.wideIntegerColumn) << c.text;
  }
  // The table cannot see this sign, since -0.0 == 0.0 holds; signbit can.
  ASSERT_TRUE(rbhost::ParseExpression("F(-0.0)", &e, &error));
  EXPECT_TRUE(std::signbit(e.arguments[0].real));
  // Parentheses are optional when there are no arguments. The argument of the previous parse must
  // be gone too.
  ASSERT_TRUE(rbhost::ParseExpression("LocaleInfo.IsMetric", &e, &error));
  EXPECT_TRUE(e.arguments.empty());
  // With no dot the whole name is the method, and className must be emptied of the LocaleInfo just
  // parsed.
  ASSERT_TRUE(rbhost::ParseExpression("Red()", &e, &error));
  EXPECT_EQ(e.className, "");
}

TEST(ExpressionTest, RejectsMalformedText) {
  // These cover text cut short, an empty or missing argument, a second dot, text after the closing
  // parenthesis and a name that starts with a digit. F(1e999) is refused rather than turned into
  // infinity.
  const char *bad[] = {"",      "(",      "F(",     "F(1,",     "F(1 2)", "F(\"open)",
                       "F(x)",  "F(-)",   "F(--1)", "F(1e)",    "F(&h)",  "F(&h123456789)",
                       "A.B.C", "F(1)) ", "1F",     "F(1e999)", "F(,)"};
  for (const char *text : bad) {
    rbhost::Expression e;
    std::string error;
    EXPECT_FALSE(rbhost::ParseExpression(text, &e, &error)) << text;
    // rfind with position 0 can match only at the very start, so this checks the prefix and leaves
    // the reason after it open.
    EXPECT_EQ(error.rfind("malformed expression", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// The words eval prints for a Double that is not finite are read back as that Double, sign
// and all.
TEST(ExpressionTest, ReadsTheWordsForNonFiniteDoubles) {
  struct Case {
    const char *text;
    bool nan, negative;
  } cases[] = {
      {"F(NaN)", true, false},  {"F(nan)", true, false},  {"F(-NaN)", true, true},
      {"F(INF)", false, false}, {"F(inf)", false, false}, {"F(-INF)", false, true},
  };
  for (const Case &c : cases) {
    rbhost::Expression e;
    std::string error;
    ASSERT_TRUE(rbhost::ParseExpression(c.text, &e, &error)) << c.text << ": " << error;
    ASSERT_EQ(e.arguments.size(), 1u);
    EXPECT_EQ(e.arguments[0].kind, Argument::kDouble) << c.text;
    EXPECT_EQ(std::isnan(e.arguments[0].real), c.nan) << c.text;
    // Each row is either a NaN or an infinity, so the one flag settles both checks.
    EXPECT_EQ(std::isinf(e.arguments[0].real), !c.nan) << c.text;
    // signbit is needed because a NaN compares unequal to everything, itself included, and its
    // sign shows no other way.
    EXPECT_EQ(std::signbit(e.arguments[0].real), c.negative) << c.text;
  }
}

// A number that breaks a rule says which rule.
TEST(ExpressionTest, NumberErrorsNameTheRule) {
  // Digits and exponent are judged together: 0.0001e-320 is 1e-324, which rounds to zero, and
  // -1000e306 is -1e309, past the largest Double. For a range error the column is that of the
  // number after its sign, hence 4 there.
  struct Case {
    std::string text;
    const char *reason;
  } cases[] = {
      {"F(.e5)", "a digit is expected before the exponent at column 4"},
      {"F(.)", "a digit is expected at column 4"},
      {"F(-.e1)", "a digit is expected before the exponent at column 5"},
      {"F(1e)", "the exponent has no digits at column 5"},
      {"F(1e+)", "the exponent has no digits at column 6"},
      {"F(1e-400)", "the number is too close to zero for a Double at column 3"},
      {"F(0.0001e-320)", "the number is too close to zero for a Double at column 3"},
      {"F(1e400)", "the number is too large for a Double at column 3"},
      {"F(-1000e306)", "the number is too large for a Double at column 4"},
      {"F(1e99999999999999999999)", "the number is too large for a Double at column 3"},
      {"F(+5)", "a number takes no \"+\" sign at column 3"},
      {"F(-+5)", "a number takes no \"+\" sign at column 4"},
      {"F(-True)", "a number is expected after \"-\" at column 4"},
      {"F(- INF)", "a number is expected after \"-\" at column 4"},
      {"F(Infinity)", "unknown argument \"Infinity\" at column 3"},
      {"F(NaN1)", "unknown argument \"NaN1\" at column 3"},
      // exponents far outside int64_t's reach of sums once overflowed here
      {"F(11e9223372036854775807)", "the number is too large for a Double at column 3"},
      {"F(0.01e-9223372036854775808)", "the number is too close to zero for a Double at column 3"},
      {"F(0.00001e9223372036854775807)", "the number is too large for a Double at column 3"},
      {"F(1e-99999999999999999999999)", "the number is too close to zero for a Double at column 3"},
      {"F(1e99999999999999999999999)", "the number is too large for a Double at column 3"},
      {"F(1" + std::string(400, '0') + ")", "the number is too large for a Double at column 3"},
  };
  for (const Case &c : cases) {
    rbhost::Expression e;
    std::string error;
    EXPECT_FALSE(rbhost::ParseExpression(c.text, &e, &error)) << c.text;
    EXPECT_EQ(error, "malformed expression \"" + c.text + "\": " + c.reason);
  }
  // The edges that are still numbers.
  rbhost::Expression e;
  std::string error;
  // 1e-310 and 4.9e-324 are subnormal yet not zero, and 1.7976931348623157e308 is the largest
  // finite Double. Zero stays zero under any exponent, so 0e99999 is not too large, and no digit
  // is needed after the point in "1.".
  for (const char *good : {"F(1e-310)", "F(4.9e-324)", "F(1.7976931348623157e308)", "F(0e99999)", "F(1.)"})
    EXPECT_TRUE(rbhost::ParseExpression(good, &e, &error)) << good << ": " << error;
}

}  // namespace
