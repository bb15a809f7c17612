// The command line read the GNU way, without running anything.
#include "arguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// The words come in by value so that argv can point at writable characters. The program name goes
// in first, as argv[0], and before any pointer is taken, because inserting could move the strings.
// The pointers live only until this function returns, so an Options that kept one instead of a
// copy would dangle in the tests below.
std::optional<rbhost::Options> Parse(std::vector<std::string> words, std::string *error) {
  words.insert(words.begin(), "rbhost");
  std::vector<char *> argv;
  argv.reserve(words.size() + 1);
  for (std::string &w : words) argv.push_back(w.data());
  // By C convention argv[argc] is null. The count passed is words.size(), which leaves this entry
  // out.
  argv.push_back(nullptr);
  return rbhost::ParseArguments(static_cast<int>(words.size()), argv.data(), error);
}

TEST(ArgumentsTest, OptionsTheGnuWay) {
  // An empty string in a row stands for an option that was not given. timeZone is the exception:
  // there it can also mean a zone given as empty, which the loop tells apart.
  struct Case {
    std::vector<std::string> words;
    std::string command, plugin, locale, timeZone, defaults;
    std::vector<std::string> expressions;
    bool json;
  } cases[] = {
      {{"--plugin=/p.so", "report"}, "report", "/p.so", "", "", "", {}, false},
      {{"--plugin", "/p.so", "report"}, "report", "/p.so", "", "", "", {}, false},
      {{"report", "--plugin", "/p.so", "--json"}, "report", "/p.so", "", "", "", {}, true},
      // a value that looks like a command is the value of an option that needs one
      {{"--plugin", "eval", "report"}, "report", "eval", "", "", "", {}, false},
      {{"--defaults=d.plist", "list"}, "list", "", "", "", "d.plist", {}, false},
      {{"--locale", "de_DE.UTF-8", "--tz=Europe/Berlin", "report"},
       "report",
       "",
       "de_DE.UTF-8",
       "Europe/Berlin",
       "",
       {},
       false},
      // options may follow the expressions; after "--" everything is an expression
      {{"eval", "A", "--json", "B"}, "eval", "", "", "", "", {"A", "B"}, true},
      {{"eval", "--", "--json", "-x"}, "eval", "", "", "", "", {"--json", "-x"}, false},
      {{"--", "eval", "A"}, "eval", "", "", "", "", {"A"}, false},
      {{"--js", "locales"}, "locales", "", "", "", "", {}, true},  // an unambiguous prefix
      // an empty TZ is UTC, so an empty --tz is a zone too
      {{"--tz", "", "report"}, "report", "", "", "", "", {}, false},
  };
  for (const Case &c : cases) {
    std::string shown;
    for (const std::string &w : c.words) shown += " " + w;
    SCOPED_TRACE(shown);
    std::string error;
    std::optional<rbhost::Options> o = Parse(c.words, &error);
    // The fields are read through o from here on, so a refused row ends the test instead of going
    // on to an empty optional.
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->command, c.command);
    EXPECT_EQ(o->plugin, c.plugin);
    EXPECT_EQ(o->locale, c.locale);
    // timeZone is optional, and unset differs from empty. An empty word in a row is taken to be
    // the value of --tz: {"--tz", "", "report"} expects "", while {"--plugin=/p.so", "report"}
    // expects "(unset)". A new row with an empty word for another purpose would wrongly expect an
    // empty zone.
    const bool emptyZone = std::find(c.words.begin(), c.words.end(), "") != c.words.end();
    EXPECT_EQ(o->timeZone.value_or("(unset)"), c.timeZone.empty() && !emptyZone ? "(unset)" : c.timeZone);
    EXPECT_EQ(o->defaultsFile, c.defaults);
    EXPECT_EQ(o->expressions, c.expressions);
    EXPECT_EQ(o->json, c.json);
  }
}

TEST(ArgumentsTest, ValuesAreParsedNotApplied) {
  std::string error;
  // Separate values and "=" values are mixed on purpose. The hex word may carry its 0x here, and
  // 5.4 must come out as the very double the literal gives, since the comparison is exact.
  std::optional<rbhost::Options> o =
      Parse({"--host-version", "5.4", "--system-version=0x1039", "--show-nil", "--defaults-only",
             "--defaults", "x.plist", "--system-root", "/r", "--trace", "eval", "A"},
            &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->hostVersion, 5.4);
  EXPECT_EQ(o->systemVersion, 0x1039u);
  EXPECT_TRUE(o->showNil && o->defaultsOnly && o->trace);
  EXPECT_EQ(o->systemRoot, "/r");
  // nothing was opened: the defaults file and system root need not exist to be read here
  ASSERT_TRUE(Parse({"--help"}, &error));
  // Asking for help or the version lifts the need for a command, which an empty command line is
  // otherwise refused for.
  ASSERT_TRUE(Parse({"-h", "eval"}, &error)->help);
  ASSERT_TRUE(Parse({"--version"}, &error)->version);
  // "--des" fits only --describe, whereas "--def" fits both --defaults and --defaults-only and is
  // refused in the test below.
  ASSERT_TRUE(Parse({"list", "--des"}, &error)->describe);
  // Without --help, --describe is refused beside eval or report; here no command is given at all
  // and the line still parses.
  ASSERT_TRUE(Parse({"--describe", "--help"}, &error)->describe);
}

// Messages are compared whole, so rewording one means changing its row. Where an option has
// swallowed the command, as in --plugin report, the message names the swallowed word, and an
// unknown option is shown without its "=1".
TEST(ArgumentsTest, UsageErrorsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {{}, "no command given (commands: list, eval, report, locales; see --help)"},
      {{"--plugin", "report"}, "no command given: --plugin took \"report\" as its value"},
      {{"--locale=eval"}, "no command given: --locale took \"eval\" as its value"},
      {{"list", "--plugin"}, "option --plugin needs a value (see rbhost --help)"},
      {{"--plugin="}, "option --plugin needs a value, not an empty one"},
      {{"--color=sometimes", "report"}, "--color wants auto, always or never, not \"sometimes\""},
      {{"--bogus", "list"}, "unknown option --bogus (see rbhost --help)"},
      {{"--bogus=1", "list"}, "unknown option --bogus (see rbhost --help)"},
      {{"-x", "list"}, "unknown option -x (see rbhost --help)"},
      {{"--json=yes", "list"}, "option --json takes no value (see rbhost --help)"},
      {{"--def=x", "list"}, "option --def is ambiguous (--defaults, --defaults-only)"},
      {{"frobnicate"}, "unknown command \"frobnicate\" (commands: list, eval, report, locales)"},
      {{"-", "list"}, "unknown command \"-\" (commands: list, eval, report, locales)"},
      {{"list", "extra"}, "list takes no arguments, not \"extra\""},
      {{"locales", "de"}, "locales takes no arguments, not \"de\""},
      {{"--host-version", "5", "list"}, "--host-version wants X.Y, such as 5.5, not \"5\""},
      {{"--system-version", "12345678Z", "list"},
       "--system-version wants a hex word, such as 1058, not \"12345678Z\""},
      {{"--defaults-only", "list"},
       "--defaults-only needs --defaults FILE: without a file every key would be absent"},
      {{"eval", "--describe", "A"}, "--describe goes with list, not eval"},
      {{"--describe", "report"}, "--describe goes with list, not report"},
  };
  for (const Case &c : cases) {
    std::string shown;
    // Brackets show where each word starts and ends, so an empty word or one with a blank can be
    // seen in a failure.
    for (const std::string &w : c.words) shown += " [" + w + "]";
    SCOPED_TRACE(shown);
    // A fresh string for each row keeps an earlier message from satisfying the comparison. If
    // Parse accepted the words and wrote no message, both expectations would fail.
    std::string error;
    EXPECT_FALSE(Parse(c.words, &error));
    EXPECT_EQ(error, c.message);
  }
}

TEST(ArgumentsTest, ColorAsLsTakesIt) {
  // "none" and "yes" are further spellings of never and always. The row with "tty" does not show
  // which choice that word gives, because the later --color=yes overrides it.
  const struct {
    std::vector<std::string> words;
    rbhost::ColorChoice choice;
  } cases[] = {
      {{"report"}, rbhost::ColorChoice::kAuto},
      {{"--color", "report"}, rbhost::ColorChoice::kAlways},  // bare: always; the next word is not its value
      {{"--color=always", "report"}, rbhost::ColorChoice::kAlways},
      {{"--color=never", "report"}, rbhost::ColorChoice::kNever},
      {{"--color=auto", "report"}, rbhost::ColorChoice::kAuto},
      {{"--color=none", "report"}, rbhost::ColorChoice::kNever},
      {{"--color=tty", "--color=yes", "report"}, rbhost::ColorChoice::kAlways},  // the last one counts
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    std::string error;
    std::optional<rbhost::Options> o = Parse(c.words, &error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->color, c.choice);
  }
}

// Digits are read in base 16 with or without a prefix, so "1058" is 0x1058 and not decimal 1058.
// 0XFFFFFFFF is the largest value 32 bits hold, and the capital X counts as well.
TEST(ArgumentsTest, HexWordsAndHostVersions) {
  EXPECT_EQ(rbhost::ParseHexWord("1058"), 0x1058u);
  EXPECT_EQ(rbhost::ParseHexWord("0XFFFFFFFF"), 0xFFFFFFFFu);
  // The whole text must be digits after an optional prefix. strtoul would take "-1" and stop
  // quietly at the blank in "1 "; both are refused here, as is "123456789", whose nine digits need
  // more than 32 bits.
  for (const char *bad : {"", "0x", "123456789", "-1", "1 ", "g"})
    EXPECT_FALSE(rbhost::ParseHexWord(bad)) << bad;
  // Either side of the dot may have several digits. 10.25 is exact in binary, so plain equality
  // holds.
  EXPECT_EQ(rbhost::ParseHostVersion("10.25"), 10.25);
  // One dot with digits on both sides is the only form taken. strtod would accept "5", ".5", "5.",
  // "1e3", "nan" and "-5.5", so a parser that leaned on it alone would fail here.
  for (const char *bad : {"", "5", ".5", "5.", "5.5.5", "1e3", "nan", "-5.5"})
    EXPECT_FALSE(rbhost::ParseHostVersion(bad)) << bad;
}

}  // namespace
