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

struct Options {
  std::string plugin;
  std::optional<double> hostVersion;
  std::optional<uint32_t> systemVersion;
  std::string defaultsFile;
  bool defaultsOnly = false;
  std::string systemRoot;
  std::string locale;    // --locale: every category, as LC_ALL
  std::string timeZone;  // --tz: as TZ
  bool json = false;
  bool trace = false;
  bool showNil = false;
  bool describe = false;  // list: each method's summary under it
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
