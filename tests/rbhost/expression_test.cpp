#include "expression.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using rbhost::Argument;

TEST(ExpressionTest, ParsesNamesAndArguments) {
  rbhost::Expression e;
  std::string error;
  ASSERT_TRUE(rbhost::ParseExpression(" CurrencyFormatter.Format( -1234.5 , \"a\"\"b\", True,&hFF, -&h10 ) ",
                                      &e, &error))
      << error;
  EXPECT_EQ(e.className, "CurrencyFormatter");
  EXPECT_EQ(e.method, "Format");
  ASSERT_EQ(e.arguments.size(), 5u);
  EXPECT_EQ(e.arguments[0].kind, Argument::Double);
  EXPECT_EQ(e.arguments[0].real, -1234.5);
  EXPECT_EQ(e.arguments[1].kind, Argument::String);
  EXPECT_EQ(e.arguments[1].text, "a\"b");
  EXPECT_EQ(e.arguments[2].kind, Argument::Boolean);
  EXPECT_TRUE(e.arguments[2].boolean);
  EXPECT_EQ(e.arguments[3].integer, 255);
  EXPECT_EQ(e.arguments[4].integer, -16);

  struct Case {
    const char *text;
    Argument::Kind kind;
    double value;
  } cases[] = {
      {"F(0)", Argument::Integer, 0},
      {"F(-2147483648)", Argument::Integer, -2147483648.0},
      {"F(2147483647)", Argument::Integer, 2147483647},
      {"F(&hFFFFFFFF)", Argument::Integer, -1},
      {"F(1e15)", Argument::Double, 1e15},
      {"F(-0.0)", Argument::Double, -0.0},
      {"F(.5)", Argument::Double, 0.5},
      {"F(false)", Argument::Boolean, 0},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(rbhost::ParseExpression(c.text, &e, &error)) << c.text << ": " << error;
    ASSERT_EQ(e.arguments.size(), 1u);
    EXPECT_EQ(e.arguments[0].kind, c.kind) << c.text;
    double got = c.kind == Argument::Integer  ? e.arguments[0].integer
                 : c.kind == Argument::Double ? e.arguments[0].real
                                              : e.arguments[0].boolean;
    EXPECT_EQ(got, c.value) << c.text;
  }
  ASSERT_TRUE(rbhost::ParseExpression("F(-0.0)", &e, &error));
  EXPECT_TRUE(std::signbit(e.arguments[0].real));
  ASSERT_TRUE(rbhost::ParseExpression("LocaleInfo.IsMetric", &e, &error));
  EXPECT_TRUE(e.arguments.empty());
  ASSERT_TRUE(rbhost::ParseExpression("Red()", &e, &error));
  EXPECT_EQ(e.className, "");
}

TEST(ExpressionTest, RejectsMalformedText) {
  const char *bad[] = {"",       "(",      "F(",       "F(1,",          "F(1 2)", "F(\"open)",      "F(x)",
                       "F(-)",   "F(--1)", "F(1e)",    "F(2147483648)", "F(&h)",  "F(&h123456789)", "A.B.C",
                       "F(1)) ", "1F",     "F(1e999)", "F(,)"};
  for (const char *text : bad) {
    rbhost::Expression e;
    std::string error;
    EXPECT_FALSE(rbhost::ParseExpression(text, &e, &error)) << text;
    EXPECT_EQ(error.rfind("malformed expression", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

}  // namespace
