// The host-language Format: masks, exact rounding half away from zero, and what the amount
// formatter relies on ("0" for whole numbers, "0.000..." for fractions).
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/detail/format_mask.h"
#include "host_test_util.h"

namespace host_test {
namespace {

std::string Formatted(double value, std::string_view mask, uint32_t encoding = kREALEncodingASCII) {
  host::StringRef m(Make(mask, encoding));
  host::StringRef r(Format()(value, m.Get()));
  EXPECT_NE(r.Get(), nullptr);
  return host::ToUtf8(r.Get());
}

const char kMaxDouble[] =
    "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863276687817154"
    "045895"
    "35143824642343213268894641827684675467035375169860499105765512820762454900903893289440758685084551339423"
    "045832"
    "36903222948165808559332123348274797826204144723168738177180919299881250404026184124858368";

TEST(FormatTest, MaskTable) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char *mask;
    const char *text;
  } cases[] = {
      // Rounding half away from zero on the double's exact value.
      {0.125, "0.00", "0.13"},
      {0.375, "0.00", "0.38"},
      {2.675, "0.00", "2.67"},  // 2.67499999999999982236431605997495353221893310546875
      {1.005, "0.00", "1.00"},
      {0.045, "0.00", "0.04"},
      {0.5, "0", "1"},
      {2.5, "0", "3"},
      {-2.5, "0", "-3"},
      {0.999, "0.00", "1.00"},
      {0.004, "0.00", "0.00"},
      {-0.004, "0.00", "0.00"},  // rounds to zero: no minus
      {0.1, "0.00000000000000000000", "0.10000000000000000555"},
      {5e-324, "0.0", "0.0"},
      // Whole numbers exactly, however large.
      {1e15, "0", "1000000000000000"},
      {1e22, "0", "10000000000000000000000"},
      {1e23, "0", "99999999999999991611392"},
      {2147483648.0, "0", "2147483648"},
      {std::numeric_limits<double>::max(), "0", kMaxDouble},
      {0, "0", "0"},
      {-0.0, "0", "0"},
      // Fractions with "0." and N zeros: the last N characters are the digits.
      {0.3, "0.000", "0.300"},
      {0.00001, "0.00000", "0.00001"},
      {0.5, "0.", "1."},
      // Grouping, placeholders, literals.
      {1234567.891, "#,##0.00", "1,234,567.89"},
      {-1234.5, "#,##0.00", "-1,234.50"},
      {123, "#,##0", "123"},
      {12, "$#,##0.00", "$12.00"},
      {-5, "$0", "-$5"},
      {1234.5, "#", "1235"},
      {0, "#", ""},
      {0, "#.##", "."},
      {5.25, ".00", "5.25"},
      {0.5, ".00", ".50"},  // a whole part of zero shows no digit without a "0" for it
      {0, ".0", ".0"},
      {0, "000", "000"},
      {5, "0.0#", "5.0"},
      {5.25, "0.0#", "5.25"},
      {123, "00000", "00123"},
      {1234567, "###-####", "123-4567"},
      {0.5, "0%", "50%"},
      {0.1234, "0.0%", "12.3%"},
      {7, "\\#0", "#7"},
      {7, "\"n=\"0", "n=7"},
      {7, "\"x\"0", "x7"},
      {7, "abc", "abc"},
      {7, "\"\"", ""},  // an empty quote: no place for a digit either
      {7, "\"", ""},
      // Sections: positive; negative; zero.
      {-5, "0;(0)", "(5)"},
      {5, "0;(0)", "5"},
      {0, "0;(0);\"zero\"", "zero"},
      {0, "0;(0);", "0"},  // an empty section is the first one's
      {-5, "0;", "-5"},
      // The empty mask: the general form.
      {1234, "", "1234"},
      {0.1, "", "0.1"},
      // What no mask shows.
      {std::nan(""), "0.00", "NaN"},
      {inf, "#,##0", "INF"},
      {-inf, "0", "-INF"},
  };
  for (const Case &c : cases) EXPECT_EQ(Formatted(c.value, c.mask), c.text) << c.value << " with " << c.mask;
}

TEST(FormatTest, MasksInOtherEncodingsAndNonAsciiLiterals) {
  EXPECT_EQ(Formatted(1234.5, "#,##0.00 \xE2\x82\xAC", kREALEncodingUTF16), "1,234.50 \xE2\x82\xAC");
  EXPECT_EQ(Formatted(1234.5, "#,##0.00 \xE2\x82\xAC", kREALEncodingUTF8), "1,234.50 \xE2\x82\xAC");
  EXPECT_EQ(Formatted(3, "0", kREALEncodingUTF16), "3");
  host::StringRef r(Format()(1, nullptr));  // nil is the empty mask
  EXPECT_EQ(host::ToUtf8(r.Get()), "1");
  // The same bytes under another tag are another mask: "00" in UTF-16 is one literal U+3030.
  EXPECT_EQ(Formatted(5, "00", kREALEncodingASCII), "05");
  host::StringRef wavy(host::NewString("00", kREALEncodingUTF16));
  host::StringRef text(Format()(5, wavy.Get()));
  EXPECT_EQ(host::ToUtf8(text.Get()), "\xE3\x80\xB0");
}

// The digit count of a whole part is found from its bit width: right or wrong by one at a
// power of ten. Every power of ten a double holds below 2^64 and the doubles beside it, with
// the masks amounts are split with, against glibc's exact digits.
TEST(FormatTest, WholeDigitsBesidePowersOfTen) {
  std::vector<double> values = {0.0, 1.0, 9.0, 18446744073709549568.0};
  for (int k = 0; k <= 19; ++k) {  // 10^k is exact in a double for every k here
    double p = std::pow(10.0, k);
    for (double v : {std::nextafter(p, 0.0), p, std::nextafter(p, 1e300)}) values.push_back(v);
    if (k < 15) values.insert(values.end(), {p - 1, p + 1});
  }
  for (double v : values) {
    char whole[32], cents[40];
    (void)std::snprintf(whole, sizeof whole, "%.0f", std::trunc(v));
    (void)std::snprintf(cents, sizeof cents, "%.2f", std::trunc(v));
    EXPECT_EQ(Formatted(std::trunc(v), "0"), whole);
    EXPECT_EQ(Formatted(std::trunc(v), "0.00"), cents);
    EXPECT_EQ(Formatted(std::trunc(v), "000"),
              std::string(std::strlen(whole) < 3 ? 3 - std::strlen(whole) : 0, '0') + whole);
  }
}

// More masks than the host keeps: the ones met last are still right after the table is
// emptied (the sanitizer build sees any use of a forgotten entry).
TEST(FormatTest, ManyMasksThenTheLatestAgain) {
  auto mask = [](int i) {
    return "0." + std::string(static_cast<size_t>(i % 40), '0') + "\"" + std::to_string(i) + "\"";
  };
  auto text = [](int i) { return "3." + std::string(static_cast<size_t>(i % 40), '0') + std::to_string(i); };
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 300; ++i) {
      EXPECT_EQ(Formatted(3, mask(i)), text(i)) << mask(i);
      for (int back = 1; i >= 250 && back <= 4; ++back)
        EXPECT_EQ(Formatted(3, mask(i - back)), text(i - back));
    }
  }
}

TEST(FormatTest, ResultIsTaggedAscii) {
  host::StringRef mask(Make("0.00", kREALEncodingASCII));
  host::StringRef r(Format()(1.5, mask.Get()));
  EXPECT_EQ(host::Encoding(r.Get()), kREALEncodingASCII);
  EXPECT_EQ(host::RefCount(r.Get()), 1);
}

TEST(FormatTest, FractionDigitsAreExactForManyValues) {
  // Every multiple of 1/1024 is exact in binary, so its decimal text is known exactly.
  for (int i = 0; i < 1024; ++i) {
    double v = i / 1024.0;
    std::string text = Formatted(v, "0.0000000000");           // 10 places: exact digits, no rounding
    long long scaled = static_cast<long long>(i) * 9765625LL;  // i/1024 = i * 9765625 / 10^10
    char expected[16];
    (void)std::snprintf(expected, sizeof expected, "0.%010lld", scaled);
    EXPECT_EQ(text, expected);
  }
}

// The exact decimal expansion by std::to_chars (every digit, no rounding: a double has at most
// 1074 fraction digits), checked against glibc's printf, then rounded half away from zero on
// its digits: what the host's own digit writing must give for every value.
std::string ReferenceText(double v, int places) {
  static char exact[1500], peer[1500];
  auto end = std::to_chars(exact, exact + sizeof exact, v, std::chars_format::fixed, 1100).ptr;
  std::string text(exact, end);
  (void)std::snprintf(peer, sizeof peer, "%.1100f", v);
  EXPECT_EQ(text, peer) << "std::to_chars and printf disagree on the exact digits";
  size_t point = text.find('.');
  std::string digits = text.substr(0, point) + text.substr(point + 1, static_cast<size_t>(places));
  if (text[point + 1 + static_cast<size_t>(places)] >= '5') {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  size_t whole = digits.size() - static_cast<size_t>(places);
  return places ? digits.substr(0, whole) + "." + digits.substr(whole) : digits;
}

TEST(FormatTest, DigitsMatchTheExactExpansionForRandomValues) {
  std::mt19937_64 random(20260101);
  std::uniform_int_distribution<int> placesOf(0, 20);
  // Amounts of money, whole numbers, exact halves and quarters (ties), tiny and huge values,
  // and any finite double at all.
  std::vector<double> values;
  for (int i = 0; i < 4000; ++i) {
    values.push_back(static_cast<double>(random() % 100000000) / 100);
    values.push_back(static_cast<double>(random() % 100000) / 1000);
    values.push_back(static_cast<double>(random() >> 11));
    values.push_back(static_cast<double>(random() % 1000000) + 0.5);
    values.push_back(static_cast<double>(random() % 1000) / 1024);
    values.push_back(std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 1100)));
    double any = std::bit_cast<double>(random() & 0x7FFFFFFFFFFFFFFFull);
    if (std::isfinite(any)) values.push_back(any);
  }
  values.insert(values.end(), {0.0, 0.5, 1.5, 2.5, 9.5, 99.5, 0.125, 0.995, 18446744073709549568.0,
                               18446744073709551616.0, 5e-324, std::numeric_limits<double>::max()});
  // Values of more than 60 fraction bits at one decimal fewer than they have: exact ties that
  // std::to_chars would round to even.
  std::vector<std::pair<double, int>> ties;
  for (int bits = 61; bits <= 80; ++bits)
    ties.emplace_back(std::ldexp(static_cast<double>(2 * (random() % 1000) + 1), -bits), bits - 1);
  static char buffer[host::detail::kMaxWholeDigits + 1100];
  int mismatches = 0;
  for (const auto &[v, places] : ties) {
    std::string got(host::detail::FixedText(v, places, buffer, sizeof buffer));
    EXPECT_EQ(got, ReferenceText(v, places)) << v;
  }
  for (double v : values) {
    int places = placesOf(random);
    std::string got(host::detail::FixedText(v, places, buffer, sizeof buffer));
    std::string want = ReferenceText(v, places);
    if (got != want && ++mismatches <= 10)
      ADD_FAILURE() << v << " at " << places << ": " << got << " not " << want;
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace host_test
