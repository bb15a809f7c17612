// Where a time zone's principal city lies, from tzdata's tables.
#include <filesystem>
#include <mutex>
#include <string_view>

#include "linux_facts/system_files.h"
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

}  // namespace

std::optional<Coordinates> ParseIso6709(const std::string &text) {
  const size_t split = text.find_first_of("+-", 1);
  if (split == std::string::npos) return std::nullopt;
  const std::optional<double> lat = Angle(text.substr(0, split), 2);
  const std::optional<double> lon = Angle(text.substr(split), 3);
  if (!lat || !lon || *lat > 90 || *lat < -90 || *lon > 180 || *lon < -180) return std::nullopt;
  return Coordinates{*lat, *lon};
}

namespace {

// A row's coordinates and zone name: the second and third tab-separated fields, the zone
// without a trailing carriage return when it ends the line; false for a comment, a blank or a
// row of fewer fields.
bool SplitRow(std::string_view line, std::string_view *coords, std::string_view *zone) {
  if (line.empty() || line[0] == '#') return false;
  const size_t first = line.find('\t');
  if (first == std::string_view::npos) return false;
  const size_t second = line.find('\t', first + 1);
  if (second == std::string_view::npos || second + 1 == line.size()) return false;
  *coords = line.substr(first + 1, second - first - 1);
  const size_t third = line.find('\t', second + 1);
  *zone =
      line.substr(second + 1, third == std::string_view::npos ? std::string_view::npos : third - second - 1);
  if (third == std::string_view::npos && zone->ends_with('\r')) zone->remove_suffix(1);
  return !zone->empty();
}

// Calls row(coords, zone) for each row of the table in order until it answers true.
template <class Row>
void EachRow(std::string_view text, Row row) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::string_view coords, zone;
    if (SplitRow(line, &coords, &zone) && row(coords, zone)) return;
  }
}

}  // namespace

void ParseZoneTable(const std::string &text, std::map<std::string, Coordinates> &into) {
  EachRow(text, [&into](std::string_view coords, std::string_view zone) {
    if (const std::optional<Coordinates> c = ParseIso6709(std::string(coords))) into.emplace(zone, *c);
    return false;
  });
}

std::optional<Coordinates> FindInZoneTable(std::string_view text, std::string_view zoneName) {
  std::optional<Coordinates> found;
  EachRow(text, [&](std::string_view coords, std::string_view zone) {
    if (zone == zoneName) found = ParseIso6709(std::string(coords));
    return found.has_value();
  });
  return found;
}

namespace {

// The two tables' text as read from one root and zone folder; the zone lists parsed from them
// only when asked for, since one zone's coordinates need a search of the text alone.
struct Tables {
  std::string key;  // root and zone folder they were read from
  std::string text1970, text;
  bool listsMade = false;
  std::vector<std::string> listed1970, listed;
};

void ReadTables(Tables &t) {
  const std::string dir = ZoneFolder();
  const std::string key = SystemRootPath() + '\0' + dir;
  if (t.key == key) return;
  t = Tables{key,
             ReadSystemFile(dir + "/zone1970.tab", kZoneFileLimit).value_or(""),
             ReadSystemFile(dir + "/zone.tab", kZoneFileLimit).value_or(""),
             false,
             {},
             {}};
}

void MakeLists(Tables &t) {
  if (t.listsMade) return;
  t.listsMade = true;
  for (const std::string *text : {&t.text1970, &t.text}) {
    std::map<std::string, Coordinates> rows;
    ParseZoneTable(*text, rows);
    auto &names = text == &t.text1970 ? t.listed1970 : t.listed;
    for (const auto &row : rows) names.push_back(row.first);
  }
}

// zone1970.tab first; zone.tab still lists the zones that 1970's table folds into others.
std::optional<Coordinates> Find(const Tables &t, const std::string &name) {
  if (std::optional<Coordinates> c = FindInZoneTable(t.text1970, name)) return c;
  return FindInZoneTable(t.text, name);
}

std::mutex gTablesLock;
Tables gTables;

// The zone a link in the zone folder leads to ("Japan" -> "Asia/Tokyo"), followed inside the
// system root; the name itself when it is no link.
std::string Unlinked(std::string name) {
  const std::string dir = ZoneFolder();
  for (int hops = 0; hops < 8; ++hops) {
    std::string path = dir;
    path.append("/").append(name);
    const std::optional<std::string> target = ReadSystemLink(path);
    if (!target || target->empty()) break;
    std::filesystem::path next;
    if (target->starts_with('/')) {
      if (!target->starts_with(dir + "/")) break;
      next = target->substr(dir.size() + 1);
    } else {
      next = std::filesystem::path(name).parent_path() / *target;
    }
    // Fold "a/../b" so the name is one the tables can hold; one that leaves the folder is none.
    const std::string folded = next.lexically_normal().string();
    if (folded.empty() || folded == "." || folded.starts_with("..")) break;
    name = folded;
  }
  return name;
}

}  // namespace

std::vector<std::string> ListedZones(const char *table) {
  std::lock_guard<std::mutex> guard(gTablesLock);
  ReadTables(gTables);
  MakeLists(gTables);
  return std::string(table) == "zone1970.tab" ? gTables.listed1970 : gTables.listed;
}

std::optional<Coordinates> ZoneCoordinates(const std::string &zoneName) {
  if (zoneName.empty() || zoneName.starts_with('/') || zoneName.find("..") != std::string::npos)
    return std::nullopt;
  std::string name = zoneName;
  for (int attempt = 0; attempt < 2; ++attempt) {
    {
      std::lock_guard<std::mutex> guard(gTablesLock);
      ReadTables(gTables);
      if (std::optional<Coordinates> c = Find(gTables, name)) return c;
    }
    if (attempt == 0) {
      const std::string target = Unlinked(name);
      if (target == name) break;
      name = target;
    }
  }
  return std::nullopt;
}

}  // namespace linux_facts
