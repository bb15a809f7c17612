// rbhost with the locale plug-in, run as a user would with the locale variables set: the names
// and currencies a user sees, and the warning for a locale that has no data.
#include <locale.h>
#include <monetary.h>

#include <string>
#include <vector>

#include "rbhost_cli.h"

namespace {

using run_program::Outcome;

// Runs rbhost in a child process under chosen locale variables and compares its output, warnings
// and exit status with fixed text. Only builds the words that go to env(1) ahead of the binary's
// path, and the inherited Locale helper runs the result without naming a plug-in. Each test runs
// once for the built and once for the installed binary. The tests leave their own process's
// environment alone, so they share no state and need no order. The last one takes its expected
// amounts from the C library and then holds rbhost to them.
RBHOST_CLI_SUITE(LocaleVariablesTest);

// env(1) words that leave only the given locale variables set.
std::vector<std::string> Only(const std::vector<std::string> &variables) {
  std::vector<std::string> words;
  for (const char *name :
       {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MONETARY", "LC_MEASUREMENT", "LC_CTYPE", "LANG"})
    words.insert(words.end(), {"-u", name});
  // The -u options have to come first: env(1) stops reading options at the first NAME=value word,
  // so a later -u would be taken for the program to run.
  words.insert(words.end(), variables.begin(), variables.end());
  return words;
}

TEST_P(LocaleVariablesTest, NamesAndCurrenciesAUserExpects) {
  struct Case {
    // A whole NAME=value word, handed to Only as it stands, not a bare locale name.
    const char *lang;
    std::vector<std::string> args;
    const char *out;
  };
  // Each expression prints one line. For xx_YY, MonthName(1) gives January from the C fallback and
  // the nil currency code gives a blank line; with --show-nil, as for de_ZZ, nil reads (nil).
  // Format(-1234.5) under de_ZZ keeps the German separators, -1.234,50, but carries no symbol.
  const Case cases[] = {
      {"LANG=ca_ES.UTF-8", {"eval", "LocaleInfo.MonthName(1)"}, "gener\n"},
      {"LANG=ru_RU.UTF-8", {"eval", "LocaleInfo.MonthName(1)"}, "январь\n"},
      {"LANG=fi_FI.UTF-8", {"eval", "LocaleInfo.DayName(1)"}, "sunnuntai\n"},
      {"LANG=xx_YY", {"eval", "LocaleInfo.MonthName(1)", "CurrencyFormatter.CurrencyCode"}, "January\n\n"},
      // a region ICU does not list: the language's names and separators, and no currency
      {"LANG=de_ZZ.UTF-8",
       {"--show-nil", "eval", "LocaleInfo.MonthName(1)", "CurrencyFormatter.CurrencyCode",
        "CurrencyFormatter.Format(-1234.5)"},
       "Januar\n(nil)\n-1.234,50\n"},
      {"LANG=ja_ZZ.UTF-8", {"--show-nil", "eval", "CurrencyFormatter.CurrencySymbol"}, "(nil)\n"},
      {"LANG=eo.UTF-8",
       {"--json", "eval", "CurrencyFormatter.CurrencyCode", "CurrencyFormatter.CurrencySymbol"},
       "{\"call\":\"CurrencyFormatter.CurrencyCode\",\"type\":\"String\",\"value\":\"\",\"nil\":true,"
       "\"encoding\":null,\"length\":0}\n"
       "{\"call\":\"CurrencyFormatter.CurrencySymbol\",\"type\":\"String\",\"value\":\"\",\"nil\":true,"
       "\"encoding\":null,\"length\":0}\n"},
      {"LANG=eo.UTF-8", {"eval", "CurrencyFormatter.Format(-1234.5)"}, "-1\u00A0234,50\n"},
  };
  for (const Case &c : cases) {
    Outcome r = Locale(c.args, Only({c.lang}));
    // Standard error is shown on a failure but not compared, since some of these locales print a
    // warning there; the next test pins that text.
    EXPECT_EQ(r.status, 0) << c.lang << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.lang;
  }
}

TEST_P(LocaleVariablesTest, UnknownLocaleWarnsOnceAndKeepsTheExitStatus) {
  struct Case {
    std::vector<std::string> variables;
    // The whole of standard error, newline included; empty means no warning at all.
    std::string err;
    std::vector<std::string> options = {};
  };
  // An unknown locale is quoted as given, charset included (root.UTF-8), while a message about a
  // region drops it: de_ZZ.UTF-8 is shown as de_ZZ. Control bytes come out as \xHH, so a tab reads
  // \x09. A known language with an unknown region loses its currency but does not fall back to C.
  const Case cases[] = {
      {{"LANG=xx_YY"}, "rbhost: locale \"xx_YY\" (from LANG) is not known; C is used\n"},
      {{"LANG=!!garbage!!"}, "rbhost: locale \"!!garbage!!\" (from LANG) is not known; C is used\n"},
      {{"LANG=de_DE.UTF-8", "LC_MONETARY=_"},
       "rbhost: locale \"_\" (from LC_MONETARY) is not known; C is used\n"},
      {{"LANG=und"}, "rbhost: locale \"und\" (from LANG) is not known; C is used\n"},
      {{"LANG=root.UTF-8"}, "rbhost: locale \"root.UTF-8\" (from LANG) is not known; C is used\n"},
      {{"LANG=de_DE\x1B[31m"}, "rbhost: locale \"de_DE\\x1B[31m\" (from LANG) is not known; C is used\n"},
      {{"LANG=de_DE\t"}, "rbhost: locale \"de_DE\\x09\" (from LANG) is not known; C is used\n"},
      {{"LANG=de_ZZ.UTF-8"}, "rbhost: region \"ZZ\" of \"de_ZZ\" (from LANG) is not known; no currency\n"},
      {{"LANG=fr_ZZ.UTF-8"}, "rbhost: region \"ZZ\" of \"fr_ZZ\" (from LANG) is not known; no currency\n"},
      {{"LC_ALL=en_999"}, "rbhost: region \"999\" of \"en_999\" (from LC_ALL) is not known; no currency\n"},
      {{"LANG=de_DE.UTF-8"},
       "rbhost: region \"ZZ\" of \"ja_ZZ\" (from --locale) is not known; no currency\n",
       {"--locale", "ja_ZZ.UTF-8"}},
      // --locale is named where it was given, and the variables it stands over are not read.
      {{"LC_ALL=de_DE.UTF-8"},
       "rbhost: locale \"xx_YY\" (from --locale) is not known; C is used\n",
       {"--locale", "xx_YY"}},
      {{"LC_ALL=yy_ZZ", "LC_MONETARY=_"}, "", {"--locale=de_DE.UTF-8"}},
      // Known: by language alone, by a parent, by an alias, or the C locale itself.
      {{"LANG=eo.UTF-8"}, ""},
      {{"LANG=de"}, ""},
      {{"LANG=en_001.UTF-8"}, ""},
      {{"LANG=es_419.UTF-8"}, ""},
      {{"LANG=cmn_TW.UTF-8"}, ""},
      {{"LANG=C.UTF-8"}, ""},
      {{}, ""},
  };
  for (const Case &c : cases) {
    // The last row sets no variable, and back() on an empty vector is undefined.
    const std::string shown = c.variables.empty() ? "(none)" : c.variables.back();
    // Takes args by value, so the insert changes a copy. Options go ahead of the command:
    // --locale, xx_YY, eval and so on.
    auto with = [&](std::vector<std::string> args) {
      args.insert(args.begin(), c.options.begin(), c.options.end());
      return args;
    };
    // Every name and currency value, each read through the locale, and a failing call.
    Outcome r =
        Locale(with({"eval", "LocaleInfo.MonthName(1)", "LocaleInfo.DecimalPoint",
                     "CurrencyFormatter.CurrencyCode", "CurrencyFormatter.Format(1.5)", "GetSystemEncoding"}),
               Only(c.variables));
    EXPECT_EQ(r.status, 0) << shown;
    // Comparing the whole text is what proves the warning comes once, though five expressions ran.
    EXPECT_EQ(r.err, c.err) << shown;
    Outcome failing = Locale(with({"eval", "LocaleInfo.MonthName(1)", "Nope"}), Only(c.variables));
    // 2 is the status of the unknown method; the locale warning does not alter it.
    EXPECT_EQ(failing.status, 2) << shown;
    EXPECT_EQ(failing.err, c.err + "rbhost: unknown method Nope\n") << shown;
  }
}

TEST_P(LocaleVariablesTest, ReportMarksAnUnknownLocale) {
  // LC_TIME stands over LANG for dates, so one run shows a known and an unknown category side by
  // side.
  Outcome r = Locale({"report"}, Only({"LANG=xx_YY", "LC_TIME=de_DE.UTF-8"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "rbhost: locale \"xx_YY\" (from LANG) is not known; C is used\n");
  EXPECT_NE(r.out.find("  Currency                     xx_YY (from LANG; no data for it: C used)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  Dates and times              de_DE.UTF-8 (from LC_TIME)\n"), std::string::npos);
  // German month names show that the value of LC_TIME is really used, not just reported.
  EXPECT_NE(r.out.find("  MonthName                    Januar,"), std::string::npos);
  EXPECT_NE(r.out.find("  CurrencyCode                 (nil)\n"), std::string::npos);

  Outcome j = Locale({"report", "--json"}, Only({"LANG=xx_YY", "LC_TIME=de_DE.UTF-8"}));
  EXPECT_EQ(j.status, 0);
  // unknown_region stays null when the whole locale is unknown; the de_ZZ run below shows it
  // filled in.
  EXPECT_NE(
      j.out.find(
          "\"LC_NUMERIC\":{\"name\":\"xx_YY\",\"source\":\"LANG\",\"known\":false,\"unknown_region\":null}"),
      std::string::npos)
      << j.out.substr(0, 400);
  EXPECT_NE(j.out.find("\"LC_TIME\":{\"name\":\"de_DE.UTF-8\",\"source\":\"LC_TIME\",\"known\":true,"
                       "\"unknown_region\":null}"),
            std::string::npos);

  // An empty list still yields the -u words, so locale variables set where the tests run cannot
  // leak in.
  Outcome unset = Locale({"report"}, Only({}));
  EXPECT_EQ(unset.err, "");
  EXPECT_NE(unset.out.find("  Currency                     C (no locale variable set)\n"), std::string::npos);

  // A region there is no data for is named where it matters, with its phrase kept whole.
  Outcome region = Locale({"report"}, Only({"LANG=de_ZZ.UTF-8"}));
  EXPECT_EQ(region.status, 0);
  // On one line this row would take 88 columns, 31 before the value and 57 for it, so it breaks
  // ahead of the phrase about the region, which continues under the value.
  EXPECT_NE(region.out.find("  Currency                     de_ZZ.UTF-8 (from LANG;\n"
                            "                               region ZZ not known: no currency)\n"),
            std::string::npos)
      << region.out;
  Outcome regionJson = Locale({"--json", "report"}, Only({"LANG=de_ZZ.UTF-8"}));
  EXPECT_NE(
      regionJson.out.find("\"LC_MONETARY\":{\"name\":\"de_ZZ.UTF-8\",\"source\":\"LANG\",\"known\":true,"
                          "\"unknown_region\":\"ZZ\"}"),
      std::string::npos);
}

// The C locale, by each of its names and for every name there is no data for, writes amounts as
// glibc's strfmon does there ("%n": no symbol, no grouping), and C itself is not warned of.
TEST_P(LocaleVariablesTest, CLocaleAmountsAreStrfmons) {
  // A separate locale object gives the C rules without changing the locale of the test process.
  const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  ASSERT_NE(c, nullptr);
  std::string expected;
  // The same values in the same order as the Format calls below, because the results are compared
  // as one text.
  for (double amount : {1234.5, -1234.5, 0.0, 1234567.891, -0.25}) {
    char text[64];
    ASSERT_GT(strfmon_l(text, sizeof text, c, "%n", amount), 0);
    expected += std::string(text) + "\n";
  }
  freelocale(c);
  // Pins the C library's own answer first, so that a mismatch further down points to rbhost.
  // 1234567.891 shows the rounding to two decimals.
  EXPECT_EQ(expected, "1234.50\n-1234.50\n0.00\n1234567.89\n-0.25\n");
  for (const std::vector<std::string> &variables :
       std::vector<std::vector<std::string>>{{},
                                             {"LANG=C"},
                                             {"LANG=POSIX"},
                                             {"LANG=C.UTF-8"},
                                             {"LC_ALL=C.UTF-8", "LANG=de_DE.UTF-8"},
                                             {"LANG=xx_YY"}}) {
    SCOPED_TRACE(::testing::PrintToString(variables));
    Outcome r = Locale({"eval", "CurrencyFormatter.Format(1234.5)", "CurrencyFormatter.Format(-1234.5)",
                        "CurrencyFormatter.Format(0)", "CurrencyFormatter.Format(1234567.891)",
                        "CurrencyFormatter.Format(-0.25)"},
                       Only(variables));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
    // Both sides must agree. With LC_ALL=C.UTF-8 and LANG=de_DE.UTF-8 the last word is not
    // LANG=xx_YY, so the right side is true and standard error must be empty; for xx_YY it is
    // false, so a warning must be there. Testing empty() first guards back().
    EXPECT_EQ(r.err.empty(), variables.empty() || variables.back() != "LANG=xx_YY") << r.err;
  }
}

}  // namespace
