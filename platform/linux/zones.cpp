// Which time zone the system is in, and its offset at a moment, decided as the C library
// decides: TZ in every form it takes, else /etc/localtime, with the names a user knows.
#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>

#include "linux_facts/linux_facts.h"
#include "linux_facts/system_files.h"
#include "linux_facts/zone_rules.h"
#include "linux_facts/zone_tab.h"

namespace linux_facts {
namespace {

const char kLocaltime[] = "/etc/localtime";
const char kTimezone[] = "/etc/timezone";

// The rules a choice stands for: a zone file, a rule string, or neither (UTC).
struct Resolved {
  ZoneChoice choice;
  std::optional<ZoneFile> file;
  std::optional<PosixTz> rule;
};

Resolved Utc(std::string source, bool known = true) {
  Resolved r;
  r.choice = {"UTC", std::move(source), known};
  return r;
}

std::optional<ZoneFile> LoadZoneFile(const std::string &path) {
  const std::optional<std::string> bytes = ReadSystemFile(path, kZoneFileLimit);
  return bytes ? ParseZoneFile(*bytes) : std::nullopt;
}

std::string WithoutTree(std::string name) {
  for (const std::string tree : {"posix/", "right/"})
    if (name.starts_with(tree)) return name.substr(tree.size());
  return name;
}

// "/usr/share/zoneinfo/posix/Europe/Paris" -> "Europe/Paris"; "" when the path is not in a
// zone folder.
std::string NameInZoneFolder(const std::string &path) {
  const std::string dir = ZoneFolder() + "/";
  if (path.starts_with(dir) && path.size() > dir.size()) return WithoutTree(path.substr(dir.size()));
  static const std::string kMarker = "/zoneinfo/";
  const size_t at = path.rfind(kMarker);
  if (at == std::string::npos || at + kMarker.size() == path.size()) return std::string();
  return WithoutTree(path.substr(at + kMarker.size()));
}

// A link target made absolute against the folder of the link, "." and ".." folded.
std::string AbsoluteTarget(const std::string &linkPath, const std::string &target) {
  return (std::filesystem::path(linkPath).parent_path() / target).lexically_normal().string();
}

void WarnUnknown(const std::string &name) {
  Warn("time zone \"" + name + "\" is not in the zone database; UTC is used");
}

// A TZ value, read as the C library reads it: a zone file first, then a rule string.
Resolved ResolveTz(const std::string &value, const std::string &source) {
  std::string text = value;
  if (text.starts_with(':')) text.erase(0, 1);
  if (text.empty()) return Utc(source);  // the C library takes an empty TZ as UTC
  const bool absolute = text.starts_with('/');
  if (std::optional<ZoneFile> file = LoadZoneFile(absolute ? text : ZoneFolder() + "/" + text)) {
    Resolved r;
    std::string name = absolute ? NameInZoneFolder(text) : WithoutTree(text);
    r.choice = {name.empty() ? text : name, source, true};
    r.file = std::move(file);
    return r;
  }
  PosixTz rule = ParsePosixTz(text);
  if (!rule.named) {
    WarnUnknown(text);
    Resolved r = Utc(source, false);
    r.choice.name = text;
    return r;
  }
  Resolved r;
  r.choice = {text, source, true};
  r.rule = rule;
  return r;
}

// The first line of /etc/timezone when it looks like a zone name; a name too long for any
// zone, one that climbs out of the zone folder or one with odd characters is no name.
std::optional<std::string> TimezoneFileName() {
  const std::optional<std::string> text = ReadSystemFile(kTimezone, kShortFileLimit);
  if (!text) return std::nullopt;
  std::string line = text->substr(0, text->find('\n'));
  const size_t b = line.find_first_not_of(" \t\r");
  if (b == std::string::npos) return std::nullopt;
  line = line.substr(b, line.find_last_not_of(" \t\r") - b + 1);
  constexpr size_t kLongestName = 255;
  if (line.size() > kLongestName || line.starts_with('/') || line.find("..") != std::string::npos)
    return std::nullopt;
  for (const char c : line) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
          c == '_' || c == '-' || c == '+' || c == '.'))
      return std::nullopt;
  }
  return line;
}

// The zone file whose bytes equal a copied /etc/localtime: one zone1970.tab lists, else one
// zone.tab lists, else any in the zone folder, the shortest name first. Remembered for the
// bytes last asked about, as the search reads hundreds of files.
std::optional<std::string> NameOfCopy(const std::string &bytes) {
  static std::mutex lock;
  static std::string lastKey;
  static std::optional<std::string> lastName;
  const std::string key = SystemRootPath() + '\0' + ZoneFolder() + '\0' + bytes;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (key == lastKey) return lastName;
  }
  const std::string dir = ZoneFolder();
  auto shortest = [&](const std::vector<std::string> &names) -> std::optional<std::string> {
    std::optional<std::string> best;
    for (const std::string &name : names) {
      if (best && (name.size() > best->size() || (name.size() == best->size() && name >= *best))) continue;
      std::string path = dir;
      path.append("/").append(name);
      // A file of another size is refused before it is read.
      if (ReadSystemFile(path, bytes.size()) == bytes) best = name;
    }
    return best;
  };
  std::optional<std::string> found;
  for (const char *table : {"zone1970.tab", "zone.tab"})
    if (!found) found = shortest(ListedZones(table));
  if (!found) {
    // The rest of the folder, without the posix/ and right/ copies; bounded against a
    // hostile tree.
    std::vector<std::string> names;
    std::function<void(const std::string &, int)> walk = [&](const std::string &rel, int depth) {
      const std::optional<std::vector<SystemFolderEntry>> entries = ListSystemFolder(dir + rel);
      if (!entries) return;
      for (const SystemFolderEntry &e : *entries) {
        if (names.size() >= 10000) return;
        const std::string path = rel + "/" + e.name;
        if (e.kind == DT_LNK || (depth == 0 && (e.name == "posix" || e.name == "right"))) continue;
        if (e.kind == DT_DIR || e.kind == DT_UNKNOWN) {
          if (depth < 4) walk(path, depth + 1);
        }
        if (e.kind != DT_DIR) names.push_back(path.substr(1));
      }
    };
    walk("", 0);
    found = shortest(names);
  }
  std::lock_guard<std::mutex> guard(lock);
  lastKey = key;
  lastName = found;
  return found;
}

// TZ unset: /etc/localtime, by its link target or by the zone file it copies, else
// /etc/timezone, else UTC.
Resolved ResolveSystem() {
  const std::optional<std::string> target = ReadSystemLink(kLocaltime);
  const std::optional<std::string> bytes = ReadSystemFile(kLocaltime, kZoneFileLimit);
  std::optional<ZoneFile> file = bytes ? ParseZoneFile(*bytes) : std::nullopt;
  if (target) {
    const std::string name = NameInZoneFolder(AbsoluteTarget(kLocaltime, *target));
    if (file) {
      Resolved r;
      r.choice = {name.empty() ? "localtime" : name, kLocaltime, true};
      r.file = std::move(file);
      return r;
    }
    if (!name.empty()) {
      WarnUnknown(name);
      Resolved r = Utc(kLocaltime, false);
      r.choice.name = name;
      return r;
    }
  } else if (file) {
    Resolved r;
    std::optional<std::string> name = NameOfCopy(*bytes);
    if (!name) name = TimezoneFileName();
    r.choice = {name ? *name : "localtime", kLocaltime, true};
    r.file = std::move(file);
    return r;
  }
  if (OpenSystemPath(kLocaltime, O_PATH | O_NOFOLLOW))
    Warn(std::string(kLocaltime) + " is not a zone file; it is ignored");
  if (const std::optional<std::string> name = TimezoneFileName()) return ResolveTz(*name, kTimezone);
  return Utc("");
}

std::mutex gChosenLock;
std::string gChosenZone, gChosenLabel;

Resolved ResolveCurrent(const std::string *tzValue) {
  if (tzValue) return ResolveTz(*tzValue, "TZ");
  std::string chosen, label;
  {
    std::lock_guard<std::mutex> lock(gChosenLock);
    chosen = gChosenZone;
    label = gChosenLabel;
  }
  if (!label.empty()) return ResolveTz(chosen, label);  // an empty zone too: UTC, as an empty TZ
  if (const char *tz = std::getenv("TZ")) return ResolveTz(tz, "TZ");
  return ResolveSystem();
}

ZoneAt Answer(const Resolved &r, int64_t when) {
  LocalOffset offset;
  if (r.file) offset = ZoneFileAt(*r.file, when);
  if (r.rule) offset = PosixTzAt(*r.rule, when).value_or(LocalOffset{});
  return ZoneAt{r.choice, ZoneNow{offset.utOffset, offset.isDst}, r.file.has_value()};
}

}  // namespace

std::string ZoneFolder() {
  const char *dir = std::getenv("TZDIR");
  std::string d = dir != nullptr && dir[0] == '/' ? dir : "/usr/share/zoneinfo";
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}

void SetChosenTimeZone(const std::string &name, const std::string &label) {
  std::lock_guard<std::mutex> lock(gChosenLock);
  gChosenZone = name;
  gChosenLabel = label;
}

ZoneChoice ChooseTimeZone() {
  return ResolveCurrent(nullptr).choice;
}

ZoneAt SystemZoneAt(int64_t when) {
  return Answer(ResolveCurrent(nullptr), when);
}

ZoneAt NamedZoneAt(const std::string &tzValue, int64_t when) {
  return Answer(ResolveCurrent(&tzValue), when);
}

}  // namespace linux_facts
