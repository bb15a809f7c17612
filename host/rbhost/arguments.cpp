/*
 * Turns argc and argv into one Options value, or into nullopt with a one-line message at the first
 * thing it cannot accept. The option loop runs first and converts values as they arrive; the words
 * left over then become the command and its expressions. Rules that involve more than one option
 * are checked last, because options may come in any order. The option ids tie the long-option
 * table to the switch in the loop, and error texts find their names in that same table, so a new
 * option needs an id, a table entry and a case.
 */
#include "arguments.h"

#include <getopt.h>

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

namespace rbhost {

namespace {

// The ids start at 256, above any character, so a long option cannot be confused with a short
// letter such as 'h', and Refusal can tell the two kinds apart by size.
enum OptionId : int {
  kPlugin = 256,
  kHostVersion,
  kSystemVersion,
  kDefaults,
  kDefaultsOnly,
  kSystemRoot,
  kLocale,
  kTimeZone,
  kJson,
  kTrace,
  kShowNil,
  kRaw,
  kDescribe,
  kColor,
  kVersion,
};

// Sixteen options and an all-zero entry, which must stay last: getopt_long gets no count and stops
// there. The loops over the table skip it by its null name.
constexpr std::array<option, 17> kLongOptions = {{
    {"plugin", required_argument, nullptr, kPlugin},
    {"host-version", required_argument, nullptr, kHostVersion},
    {"system-version", required_argument, nullptr, kSystemVersion},
    {"defaults", required_argument, nullptr, kDefaults},
    {"defaults-only", no_argument, nullptr, kDefaultsOnly},
    {"system-root", required_argument, nullptr, kSystemRoot},
    {"locale", required_argument, nullptr, kLocale},
    {"tz", required_argument, nullptr, kTimeZone},
    {"json", no_argument, nullptr, kJson},
    {"trace", no_argument, nullptr, kTrace},
    {"show-nil", no_argument, nullptr, kShowNil},
    {"raw", no_argument, nullptr, kRaw},
    {"describe", no_argument, nullptr, kDescribe},
    {"color", optional_argument, nullptr, kColor},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
}};

constexpr const char *kCommands[] = {"list", "eval", "report", "locales"};
constexpr const char kSeeHelp[] = " (see rbhost --help)";

// Exact and case-sensitive. It judges the first plain word, and also spots an option value that
// looks like a swallowed command.
bool IsCommand(std::string_view word) {
  for (const char *c : kCommands)
    if (word == c) return true;
  return false;
}

// The table is searched first, so 'h' comes back as "--help" even if -h was typed. A letter not in
// the table becomes "-x", and 0 becomes "?".
std::string OptionName(int id) {
  for (const option &o : kLongOptions)
    if (o.name != nullptr && o.val == id) return std::string("--") + o.name;
  return id > 0 && id < 256 ? std::string("-") + static_cast<char>(id) : std::string("?");
}

// What getopt_long refused, in words: it says only "unknown" for an ambiguous prefix too.
std::string Refusal(const char *word, int optopt) {
  // For a flag given a value, getopt_long leaves the flag's id in optopt: "--json=1" arrives here
  // with kJson.
  if (optopt >= 256) return "option " + OptionName(optopt) + " takes no value" + kSeeHelp;
  if (optopt != 0) return "unknown option -" + std::string(1, static_cast<char>(optopt)) + kSeeHelp;
  // optopt is 0 for a long option that is unknown or ambiguous, so the word itself has to be
  // examined, without its "=value" part.
  std::string_view given = word != nullptr ? word : "";
  given = given.substr(0, given.find('='));
  std::string_view prefix = given.substr(given.rfind("--", 0) == 0 ? 2 : 0);
  std::string candidates;
  for (const option &o : kLongOptions) {
    // Collects the long names that start with what was typed: "--de" finds --defaults,
    // --defaults-only and --describe.
    if (o.name != nullptr && !prefix.empty() && std::string_view(o.name).rfind(prefix, 0) == 0)
      candidates += (candidates.empty() ? "--" : ", --") + std::string(o.name);
  }
  // No option name holds a comma, so a comma means at least two candidates.
  if (candidates.find(',') != std::string::npos)
    return "option " + std::string(given) + " is ambiguous (" + candidates + ")";
  return "unknown option " + std::string(given) + kSeeHelp;
}

// getopt_long accepts "--plugin=" as having a value, so emptiness is tested here. On failure *out
// keeps what it had.
bool NonEmpty(const char *value, int id, std::string *out, std::string *error) {
  if (*value == '\0') {
    *error = "option " + OptionName(id) + " needs a value, not an empty one";
    return false;
  }
  *out = value;
  return true;
}

// Bare --color is --color=always, as in ls; the words and their synonyms are ls's too.
bool ParseColor(const char *value, ColorChoice *out, std::string *error) {
  static constexpr struct {
    const char *word;
    ColorChoice choice;
  } kWords[] = {
      {"always", ColorChoice::kAlways}, {"yes", ColorChoice::kAlways}, {"force", ColorChoice::kAlways},
      {"never", ColorChoice::kNever},   {"no", ColorChoice::kNever},   {"none", ColorChoice::kNever},
      {"auto", ColorChoice::kAuto},     {"tty", ColorChoice::kAuto},   {"if-tty", ColorChoice::kAuto}};
  // An optional value counts only when joined by "=". In "--color never" the value is null, and
  // "never" is left among the plain words, where it is read as a command.
  if (value == nullptr) {
    *out = ColorChoice::kAlways;
    return true;
  }
  for (const auto &w : kWords) {
    if (std::strcmp(value, w.word) == 0) {
      *out = w.choice;
      return true;
    }
  }
  *error = "--color wants auto, always or never, not \"" + std::string(value) + "\"";
  return false;
}

}  // namespace

std::optional<uint32_t> ParseHexWord(std::string text) {
  // The prefix goes before the length is checked, so "0x" may stand in front of a full eight
  // digits; "0x" alone leaves nothing and is refused.
  if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) text.erase(0, 2);
  // Eight hex digits fill 32 bits exactly, so the conversion below cannot overflow.
  if (text.empty() || text.size() > 8) return std::nullopt;
  uint32_t value = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // from_chars stops quietly at the first character that is no digit: "10G8" would give 0x10.
  // Requiring the end pointer to be at the end refuses it.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseHostVersion(const std::string &text) {
  size_t point = text.find('.');
  // There must be a point with something on both sides, so "5", ".5" and "5." are all refused.
  if (text.empty() || point == 0 || point == std::string::npos || point + 1 == text.size())
    return std::nullopt;
  // Everything but the first point must be a digit, which rules out signs, exponents and a second
  // point, as in "5.5.1".
  for (size_t i = 0; i < text.size(); ++i)
    if (i != point && (text[i] < '0' || text[i] > '9')) return std::nullopt;
  double value = 0;
  // from_chars ignores the locale, so the point is read the same way under a locale that writes a
  // decimal comma.
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) return std::nullopt;
  return value;
}

std::optional<Options> ParseArguments(int argc, char **argv, std::string *error) {
  Options o;
  // The last option that took a command's name as its value, for the message if none is left.
  std::string tookCommand;
  optind = 0;  // a full restart, so that the parser can run more than once in a process
  // Keeps getopt_long from printing messages of its own; the caller gets the text through *error.
  opterr = 0;
  for (;;) {
    int index = -1;
    // The leading colon in ":h" makes a missing value come back as ':', apart from the '?' of a
    // refused option.
    int id = getopt_long(argc, argv, ":h", kLongOptions.data(), &index);
    // By now getopt_long has moved the plain words behind the options, and optind is the index of
    // the first of them.
    if (id == -1) break;
    if (id == ':') {
      *error = "option " + OptionName(optopt) + " needs a value" + kSeeHelp;
      return std::nullopt;
    }
    // optind is already past a refused long option, so the word before it is the one to quote.
    if (id == '?') {
      *error = Refusal(argv[optind - 1], optopt);
      return std::nullopt;
    }
    // Not an error in itself, since a file may be called "list". In "--plugin eval" the command is
    // swallowed, and the note explains why none is left.
    if (optarg != nullptr && IsCommand(optarg))
      tookCommand = OptionName(id) + " took \"" + std::string(optarg) + "\" as its value";
    bool ok = true;
    switch (id) {
      case kPlugin:
        ok = NonEmpty(optarg, id, &o.plugin, error);
        break;
      case kHostVersion:
        o.hostVersion = ParseHostVersion(optarg);
        if (!o.hostVersion)
          *error = "--host-version wants X.Y, such as 5.5, not \"" + std::string(optarg) + "\"";
        ok = o.hostVersion.has_value();
        break;
      case kSystemVersion:
        o.systemVersion = ParseHexWord(optarg);
        if (!o.systemVersion)
          *error = "--system-version wants a hex word, such as 1058, not \"" + std::string(optarg) + "\"";
        ok = o.systemVersion.has_value();
        break;
      case kDefaults:
        ok = NonEmpty(optarg, id, &o.defaultsFile, error);
        break;
      case kDefaultsOnly:
        o.defaultsOnly = true;
        break;
      case kSystemRoot:
        ok = NonEmpty(optarg, id, &o.systemRoot, error);
        break;
      case kLocale:
        ok = NonEmpty(optarg, id, &o.locale, error);
        break;
      case kTimeZone:
        // Stored without the test for emptiness, so that an empty zone stays distinct from no --tz
        // at all.
        o.timeZone = optarg;
        break;
      case kColor:
        ok = ParseColor(optarg, &o.color, error);
        break;
      case kJson:
        o.json = true;
        break;
      case kTrace:
        o.trace = true;
        break;
      case kShowNil:
        o.showNil = true;
        break;
      case kRaw:
        o.raw = true;
        break;
      case kDescribe:
        o.describe = true;
        break;
      case 'h':
        o.help = true;
        break;
      case kVersion:
        o.version = true;
        break;
      default:
        break;
    }
    if (!ok) return std::nullopt;
  }

  // The first plain word must be a command; what may follow it depends on which one it is.
  for (int i = optind; i < argc; ++i) {
    std::string word = argv[i];
    if (o.command.empty()) {
      if (!IsCommand(word)) {
        *error = "unknown command \"" + word + "\" (commands: list, eval, report, locales)";
        return std::nullopt;
      }
      o.command = word;
    } else if (o.command == "eval") {
      // Kept as typed; expressions are parsed when eval runs, not here.
      o.expressions.push_back(word);
    } else {
      *error = o.command + " takes no arguments, not \"" + word + "\"";
      return std::nullopt;
    }
  }
  if (o.defaultsOnly && o.defaultsFile.empty()) {
    *error = "--defaults-only needs --defaults FILE: without a file every key would be absent";
    return std::nullopt;
  }
  // Without a command --describe passes this test, so it can stand beside --help or --version.
  if (o.describe && !o.command.empty() && o.command != "list") {
    *error = "--describe goes with list, not " + o.command;
    return std::nullopt;
  }
  // The only place that demands a command, and --help or --version lifts the demand.
  if (o.command.empty() && !o.help && !o.version) {
    *error = tookCommand.empty() ? "no command given (commands: list, eval, report, locales; see --help)"
                                 : "no command given: " + tookCommand;
    return std::nullopt;
  }
  return o;
}

}  // namespace rbhost
