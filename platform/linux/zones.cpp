// The system's time zone name and its offset at this moment.
#include <unicode/calendar.h>
#include <unicode/timezone.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "linux_facts/linux_facts.h"

namespace linux_facts {
namespace {

// "/usr/share/zoneinfo/Europe/Berlin" -> "Europe/Berlin"; the posix/ and right/ trees hold the
// same zones under the same names.
std::string ZoneNameInPath(const std::string &path) {
  static const std::string kMarker = "zoneinfo/";
  const size_t at = path.rfind(kMarker);
  if (at == std::string::npos) return std::string();
  std::string name = path.substr(at + kMarker.size());
  for (const char *tree : {"posix/", "right/"})
    if (name.rfind(tree, 0) == 0) name.erase(0, std::string(tree).size());
  return name;
}

std::string Trimmed(const std::string &s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  const size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

std::string SystemTimeZoneName() {
  if (const char *tz = std::getenv("TZ"); tz != nullptr) {
    std::string v = tz;
    if (!v.empty() && v[0] == ':') v.erase(0, 1);
    if (v.empty()) return "UTC";  // the C library reads an empty TZ as UTC
    if (v[0] != '/') return v;
    std::string name = ZoneNameInPath(v);
    if (!name.empty()) return name;
  }
  const std::string localtime = UnderSystemRoot("/etc/localtime");
  if (!localtime.empty()) {
    char target[PATH_MAX];
    const ssize_t n = readlink(localtime.c_str(), target, sizeof target - 1);
    if (n > 0) {
      std::string name = ZoneNameInPath(std::string(target, static_cast<size_t>(n)));
      if (!name.empty()) return name;
    }
  }
  const std::string timezone = UnderSystemRoot("/etc/timezone");
  if (!timezone.empty()) {
    std::ifstream in(timezone);
    std::string line;
    if (in && std::getline(in, line)) {
      line = Trimmed(line);
      if (!line.empty() && line.find("..") == std::string::npos) return line;
    }
  }
  return "UTC";
}

ZoneChoice ChooseTimeZone() {
  ZoneChoice c;
  c.name = SystemTimeZoneName();
  if (std::getenv("TZ") != nullptr) c.source = "TZ";
  return c;
}

ZoneNow ZoneOffsetNow(const std::string &zoneName) {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneName)));
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  zone->getOffset(icu::Calendar::getNow(), false, raw, dst, status);
  if (U_FAILURE(status)) return ZoneNow{0, false};
  return ZoneNow{(raw + dst) / 1000, dst != 0};
}

}  // namespace linux_facts
