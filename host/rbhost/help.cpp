/*
 * Builds the help text from constant tables, either for one command or for the whole program.
 * HelpText looks the command up in kCommandHelp; if found, it adds the options whose command list
 * names it, otherwise it joins the overview, all options in two groups and the closing sections.
 * Both forms draw on the same option table, so an option is described in one place. Nothing is
 * printed here: the caller gets the finished string.
 */
#include "help.h"

#include <string_view>

namespace rbhost {

namespace {

// Each option once, with the commands it concerns; "" for the options every command takes.
struct OptionHelp {
  std::string_view commands;  // space separated
  std::string_view text;      // its lines, each ending in a newline
};

// Rows are printed in table order within their group. Descriptions start at column 26, and
// continuation lines are indented to match, as is the list of commands HelpText adds under an
// option.
constexpr OptionHelp kOptionHelp[] = {
    {"", "  --plugin PATH          the plug-in module (default: the one installed with the runtime)\n"},
    {"", "  --locale NAME          the locale of every category, as LC_ALL, over the environment\n"},
    {"", "  --tz ZONE              the time zone, as TZ, over the environment (empty: UTC)\n"},
    {"",
     "  --host-version X.Y     the host version the plug-in is told (default 5.5; below 5.5\n"
     "                         only the global methods are registered)\n"},
    {"", "  --system-version HEX   the system version word, such as 1039 for 10.3.9 (default 1058)\n"},
    {"", "  --defaults PLIST       an XML property list of user-defaults keys over the locale's values\n"},
    {"", "  --defaults-only        with --defaults, only the file: keys it lacks are absent\n"},
    {"", "  --system-root DIR      read system files (preferences.xml, /etc/...) under DIR\n"},
    {"", "  --trace                each lookup of a host entry on standard error\n"},
    {"list eval report locales", "  --json                 JSON output\n"},
    {"eval", "  --show-nil             a nil string as (nil), not as an empty line\n"},
    {"eval",
     "  --raw                  strings as their bytes; without it control characters and\n"
     "                         bytes that are not UTF-8 show as \\xHH, one line per result\n"},
    {"list", "  --describe             each method's one-line summary under it\n"},
    {"report",
     "  --color[=WHEN]         colour swatches beside the label colours: auto (the default:\n"
     "                         when standard output is a terminal and NO_COLOR is unset),\n"
     "                         always (also bare --color) or never; never in JSON\n"},
    {"", "  -h, --help             this text; COMMAND --help for one command\n"},
    {"", "  --version              rbhost's version\n"},
};

// Shown only in the general help, like the two sections below; the help for one command refers the
// reader there.
constexpr char kReading[] =
    "Options go before or after the command, as --opt VALUE or --opt=VALUE; any unambiguous\n"
    "prefix stands for an option (--js for --json); -- ends the options. With POSIXLY_CORRECT\n"
    "set, the options end at the command.\n";

constexpr char kEnvironment[] =
    "Environment:\n"
    "  LC_ALL, LC_MONETARY, LC_NUMERIC, LC_TIME, LC_MEASUREMENT, LC_CTYPE, LANG\n"
    "                         the locale, LC_ALL over LC_<category> over LANG; C, POSIX,\n"
    "                         C.UTF-8, none set and a name with no data are the C locale\n"
    "  TZ                     the time zone (else /etc/localtime, else /etc/timezone)\n"
    "  TZDIR                  the zone database (default /usr/share/zoneinfo)\n"
    "  NO_COLOR               when set and not empty, --color=auto gives no colour\n"
    "  POSIXLY_CORRECT        options end at the first word that is not one\n";

// Statuses 1 and 2 are kRunError and kUsageError in commands.h. Nothing ties this text to those
// constants, so a change to one needs the other edited by hand.
constexpr char kExitStatus[] =
    "Exit status:\n"
    "  0  success\n"
    "  1  a failure of the system: a plug-in that does not load, a call that fails, output\n"
    "     that cannot be written\n"
    "  2  something written wrong: an option, an expression, an unknown class or method,\n"
    "     arguments of the wrong number or kind, a path that is missing or of the wrong kind\n";

// `name` must be spelt as in the command lists of kOptionHelp. A mismatch is not reported: the
// option would just be absent from that command's help.
struct CommandHelp {
  std::string_view name;
  std::string_view text;
};

// Each text ends in a newline, so the newline HelpText puts before the options heading makes one
// blank line.
constexpr CommandHelp kCommandHelp[] = {
    {"list",
     "rbhost [options] list\n"
     "  The global methods and classes the plug-in registered, with their declarations, in order;\n"
     "  with --describe each with its one-line summary from the reference\n"
     "  (share/doc/rbhost/reference.md where rbhost is installed).\n"
     "Examples:\n"
     "  rbhost list\n"
     "  rbhost list --describe --json       # {\"declaration\": ..., \"summary\": ...} per method\n"
     "  rbhost --host-version 5.4 list      # a host too old for the classes\n"},
    {"eval",
     "rbhost [options] eval EXPR...\n"
     "  Calls registered methods, one result line per EXPR. One instance per class serves the\n"
     "  whole run, so what it caches shows across the expressions.\n"
     "  EXPR: Name(args), Class.Name(args), or either without parentheses when there are no\n"
     "  arguments. Arguments: integers (12, -3, &hFF), doubles (1234.5, -0.0, 1e15, NaN, INF,\n"
     "  -INF), \"strings\" (\"\" inside is one quote), True, False. An integer may stand for a\n"
     "  Double. Of two methods of one name, the one with as many parameters is called.\n"
     "  Output: strings as text, Integer in decimal, Double in its shortest exact form, Boolean\n"
     "  as True or False, Color as &cRRGGBB; with --json one object per line.\n"
     "  Every method, what it returns and the Format mask language: share/doc/rbhost/reference.md\n"
     "  where rbhost is installed (docs/reference.md in the sources).\n"
     "Examples:\n"
     "  rbhost eval 'GetLabelString(2)' 'GetLabelColor(2)'\n"
     "  rbhost --locale de_DE eval 'LocaleInfo.DayName(1)' 'CurrencyFormatter.Format(1234.5)'\n"
     "  rbhost --json eval 'CurrencyFormatter.Format(-5, \"#,##0.00 $\", \"-#,##0.00 $\")'\n"},
    {"report",
     "rbhost [options] report\n"
     "  Every value the plug-in gives without arguments, grouped by class; --json for one\n"
     "  JSON document whose \"values\" are keyed by the call, as eval takes it.\n"
     "Examples:\n"
     "  rbhost report\n"
     "  rbhost --locale de_DE.UTF-8 --tz Europe/Berlin report --json\n"},
    {"locales",
     "rbhost [options] locales\n"
     "  The locale names there is data for, one a line; any of them may be given to --locale.\n"
     "Example:\n"
     "  rbhost locales | grep '^de'\n"},
};

// Names the commands again, so a new command needs a line here as well as an entry in
// kCommandHelp.
constexpr char kOverview[] =
    "rbhost: loads the locale plug-in as its application host does, and calls it.\n\n"
    "Usage:\n"
    "  rbhost [options] list             registered methods and classes\n"
    "  rbhost [options] eval EXPR...     call methods, one result per line\n"
    "  rbhost [options] report           every value, grouped\n"
    "  rbhost [options] locales          the locale names there is data for\n";

// Compares whole words, so part of a command's name does not match. For "list eval report locales"
// and "eval", the first round compares "list" and drops five characters, and the second finds
// "eval". An empty list gives false, which keeps the options of every command out of a single
// command's section.
bool Concerns(std::string_view commands, std::string_view command) {
  while (!commands.empty()) {
    const size_t space = commands.find(' ');
    // For the last word `space` is npos, and substr then takes all that is left.
    if (commands.substr(0, space) == command) return true;
    // Without this stop, npos + 1 would wrap to 0, remove_prefix would remove nothing and the loop
    // would not end.
    if (space == std::string_view::npos) break;
    commands.remove_prefix(space + 1);
  }
  return false;
}

}  // namespace

// An empty or unknown command is not an error: it falls through to the general help.
std::string HelpText(const std::string &command) {
  for (const CommandHelp &c : kCommandHelp) {
    if (c.name != command) continue;
    std::string text(c.text);
    // Each command in the table has at least --json, so this heading is not left without options
    // under it.
    text += "\nOptions of " + command + ":\n";
    for (const OptionHelp &o : kOptionHelp)
      if (Concerns(o.commands, command)) text += o.text;
    text +=
        "\nThe options every command takes (--plugin, --locale, --tz, --defaults, ...), the\n"
        "environment and the exit statuses: see rbhost --help.\n";
    return text;
  }
  std::string text(kOverview);
  text += "\nOptions of every command:\n";
  for (const OptionHelp &o : kOptionHelp)
    if (o.commands.empty()) text += o.text;
  text += "\nOptions of some commands:\n";
  // A second pass over the same table, so that these options come after all the common ones
  // wherever their rows stand.
  for (const OptionHelp &o : kOptionHelp) {
    if (o.commands.empty()) continue;
    text += o.text;
    std::string which(o.commands);
    // Turns "list eval" into "list, eval". The search resumes at + 2, past the comma and the space
    // just written; from at + 1 it would find that new space again and never finish.
    for (size_t at = which.find(' '); at != std::string::npos; at = which.find(' ', at + 2))
      which.replace(at, 1, ", ");
    text += "                         (" + which + ")\n";
  }
  // Each section ends in its own newline, so the single "\n" between them leaves one blank line.
  return text + "\n" + kReading + "\n" + kEnvironment + "\n" + kExitStatus;
}

}  // namespace rbhost
