#include "help.h"

namespace rbhost {

static const char kOptions[] =
    "Options (before or after the command; --opt=VALUE or --opt VALUE; -- ends them):\n"
    "  --plugin PATH          the plug-in module (default: the one installed with the runtime)\n"
    "  --locale NAME          the locale of every category, as LC_ALL, over the environment\n"
    "  --tz ZONE              the time zone, as TZ, over the environment\n"
    "  --host-version X.Y     the host version the plug-in is told (default 5.5; below 5.5\n"
    "                         only the global methods are registered)\n"
    "  --system-version HEX   the system version word, such as 1039 for 10.3.9 (default 1058)\n"
    "  --defaults PLIST       an XML property list of user-defaults keys over the locale's values\n"
    "  --defaults-only        with --defaults, only the file: keys it lacks are absent\n"
    "  --system-root DIR      read system files (preferences.xml, /etc/...) under DIR\n"
    "  --json                 JSON output\n"
    "  --show-nil             eval: a nil string as (nil), not as an empty line\n"
    "  --describe             list: each method's one-line summary under it\n"
    "  --trace                each lookup of a host entry on standard error\n"
    "  -h, --help             this text; COMMAND --help for one command\n"
    "  --version              rbhost's version\n";

static const char kEnvironment[] =
    "Environment:\n"
    "  LC_ALL, LC_MONETARY, LC_NUMERIC, LC_TIME, LC_MEASUREMENT, LC_CTYPE, LANG\n"
    "                         the locale, LC_ALL over LC_<category> over LANG\n"
    "  TZ                     the time zone (else /etc/localtime, else /etc/timezone)\n"
    "  TZDIR                  the zone database (default /usr/share/zoneinfo)\n"
    "\n"
    "Exit status: 0 done, 1 a plug-in or call failed or the output could not be written,\n"
    "2 a usage error.\n";

static const char kList[] =
    "rbhost [options] list\n"
    "  The global methods and classes the plug-in registered, with their declarations, in order;\n"
    "  with --describe each with its one-line summary from the reference\n"
    "  (share/doc/rbhost/reference.md where rbhost is installed).\n"
    "Example:\n"
    "  rbhost list\n"
    "  rbhost list --describe --json       # {\"declaration\": ..., \"summary\": ...} per method\n"
    "  rbhost --host-version 5.4 list      # a host too old for the classes\n";

static const char kEval[] =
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
    "  rbhost --json eval 'CurrencyFormatter.Format(-5, \"#,##0.00 $\", \"-#,##0.00 $\")'\n";

static const char kReport[] =
    "rbhost [options] report\n"
    "  Every value the plug-in gives without arguments, grouped by class; --json for one\n"
    "  JSON document whose \"values\" are keyed by the call, as eval takes it.\n"
    "Examples:\n"
    "  rbhost report\n"
    "  rbhost --locale de_DE.UTF-8 --tz Europe/Berlin report --json\n";

static const char kLocales[] =
    "rbhost [options] locales\n"
    "  The locale names there is data for, one a line; any of them may be given to --locale.\n"
    "Example:\n"
    "  rbhost locales | grep '^de'\n";

std::string HelpText(const std::string &command) {
  std::string text;
  if (command == "list") {
    text = kList;
  } else if (command == "eval") {
    text = kEval;
  } else if (command == "report") {
    text = kReport;
  } else if (command == "locales") {
    text = kLocales;
  } else {
    text =
        "rbhost: loads the locale plug-in as its application host does, and calls it.\n\n"
        "Usage:\n"
        "  rbhost [options] list             registered methods and classes\n"
        "  rbhost [options] eval EXPR...     call methods, one result per line\n"
        "  rbhost [options] report           every value, grouped\n"
        "  rbhost [options] locales          the locale names there is data for\n\n";
  }
  return text + "\n" + kOptions + "\n" + kEnvironment;
}

}  // namespace rbhost
