// rbhost's command line, read the GNU way (getopt_long): options before or after the
// command, --opt=value or --opt value, and "--" to end the options. Reading only: nothing is
// opened, set or loaded here.
#ifndef RBHOST_ARGUMENTS_H
#define RBHOST_ARGUMENTS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rbhost {

// --color: as ls and grep take it. kAuto colours only a terminal that takes colour.
enum class ColorChoice { kAuto, kAlways, kNever };

struct Options {
  std::string plugin;
  std::optional<double> hostVersion;
  std::optional<uint32_t> systemVersion;
  std::string defaultsFile;
  bool defaultsOnly = false;
  std::string systemRoot;
  std::string locale;                   // --locale: every category, as LC_ALL
  std::optional<std::string> timeZone;  // --tz: as TZ, so an empty one is UTC
  bool json = false;
  bool trace = false;
  bool showNil = false;
  bool raw = false;       // eval: strings as their bytes, control characters and all
  bool describe = false;  // list: each method's summary under it
  ColorChoice color = ColorChoice::kAuto;
  bool help = false;
  bool version = false;
  std::string command;  // list, eval, report, locales; empty only with help or version
  std::vector<std::string> expressions;
};

// argv is reordered as getopt_long does. On a usage error: nullopt and a one-line message.
std::optional<Options> ParseArguments(int argc, char **argv, std::string *error);

// 1058 or 0x1058, at most eight hex digits.
std::optional<uint32_t> ParseHexWord(std::string text);
// X.Y: digits, a point, digits.
std::optional<double> ParseHostVersion(const std::string &text);

}  // namespace rbhost

#endif
