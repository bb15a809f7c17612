// Where a time zone's principal city lies, from tzdata's tables.
#include <unicode/timezone.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "linux_facts/zone_tab.h"

namespace linux_facts {
namespace {

// ±DD[MM[SS]] or ±DDD[MM[SS]]: whole degrees, then minutes and seconds if present.
std::optional<double> Angle(const std::string &s, size_t degreeDigits) {
  if (s.size() < 1 + degreeDigits || (s[0] != '+' && s[0] != '-')) return std::nullopt;
  const size_t digits = s.size() - 1;
  if (digits != degreeDigits + 2 && digits != degreeDigits + 4) return std::nullopt;
  for (size_t i = 1; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  // Only digits are left by now, two or three of them at a time.
  auto part = [&](size_t from, size_t len) {
    int v = 0;
    for (size_t i = from; i < from + len; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  const int deg = part(1, degreeDigits);
  const int min = part(1 + degreeDigits, 2);
  const int sec = digits == degreeDigits + 4 ? part(3 + degreeDigits, 2) : 0;
  if (min > 59 || sec > 59) return std::nullopt;
  const double value = deg + min / 60.0 + sec / 3600.0;
  return s[0] == '-' ? -value : value;
}

std::string ZoneDir() {
  const char *dir = std::getenv("TZDIR");
  return dir != nullptr && *dir == '/' ? dir : "/usr/share/zoneinfo";
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::optional<Coordinates> ParseIso6709(const std::string &text) {
  const size_t split = text.find_first_of("+-", 1);
  if (split == std::string::npos) return std::nullopt;
  const std::optional<double> lat = Angle(text.substr(0, split), 2);
  const std::optional<double> lon = Angle(text.substr(split), 3);
  if (!lat || !lon || *lat > 90 || *lat < -90 || *lon > 180 || *lon < -180) return std::nullopt;
  return Coordinates{*lat, *lon};
}

void ParseZoneTable(const std::string &text, std::map<std::string, Coordinates> &into) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string codes, coords, zone;
    if (!std::getline(fields, codes, '\t') || !std::getline(fields, coords, '\t') ||
        !std::getline(fields, zone, '\t'))
      continue;
    if (!zone.empty() && zone.back() == '\r') zone.pop_back();
    if (const std::optional<Coordinates> c = ParseIso6709(coords); c && !zone.empty()) into.emplace(zone, *c);
  }
}

std::optional<Coordinates> ZoneCoordinates(const std::string &zoneName) {
  static std::mutex lock;
  static std::map<std::string, Coordinates> table;
  static std::string loadedFrom;
  static bool loaded = false;
  std::lock_guard<std::mutex> guard(lock);
  const std::string dir = ZoneDir();
  if (!loaded || dir != loadedFrom) {
    table.clear();
    // zone1970.tab first; zone.tab still lists the zones that 1970's table folds into others.
    ParseZoneTable(ReadFile(dir + "/zone1970.tab"), table);
    ParseZoneTable(ReadFile(dir + "/zone.tab"), table);
    loadedFrom = dir;
    loaded = true;
  }
  auto lookup = [&](const std::string &name) -> std::optional<Coordinates> {
    if (auto it = table.find(name); it != table.end()) return it->second;
    return std::nullopt;
  };
  if (auto c = lookup(zoneName)) return c;
  // A link in tzdata ("Asia/Calcutta" -> "Kolkata") names the zone the tables list.
  if (zoneName.find("..") == std::string::npos && !zoneName.empty() && zoneName[0] != '/') {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::canonical(dir, ec);
    const std::filesystem::path target = std::filesystem::canonical(base / zoneName, ec);
    if (!ec) {
      const std::filesystem::path rel = target.lexically_relative(base);
      if (!rel.empty() && *rel.begin() != "..")
        if (auto c = lookup(rel.string())) return c;
    }
  }
  // Otherwise the zones ICU holds to be the same ("US/Eastern", "Japan").
  const icu::UnicodeString id = icu::UnicodeString::fromUTF8(zoneName);
  for (int32_t i = 0, n = icu::TimeZone::countEquivalentIDs(id); i < n; ++i) {
    std::string name;
    icu::TimeZone::getEquivalentID(id, i).toUTF8String(name);
    if (auto c = lookup(name)) return c;
  }
  return std::nullopt;
}

}  // namespace linux_facts
