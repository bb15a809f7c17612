// Which time zone the system is in, and its offset at a moment, decided as the C library
// decides: TZ in every form it takes, else /etc/localtime, with the names a user knows.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>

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

// A zone file as read: its bytes and rules, or the errno of the open or read that failed (0:
// read, or no regular file, but no zone file).
struct ZoneRead {
  std::optional<std::string> bytes;
  std::optional<ZoneFile> file;
  int error = 0;
};

ZoneRead ReadZone(const std::string &path) {
  ZoneRead r;
  const UniqueFd fd = OpenSystemPath(path, O_RDONLY | O_NONBLOCK);
  if (!fd) return r.error = errno, r;
  errno = 0;
  r.bytes = ReadRegularFile(fd.Get(), kZoneFileLimit);
  if (!r.bytes) return r.error = errno, r;
  r.file = ParseZoneFile(*r.bytes);
  return r;
}

bool IsMissing(int error) {
  return error == ENOENT || error == ENOTDIR;
}

// A read that failed, in the words every warning here uses.
std::string CannotBeRead(int error) {
  return "cannot be read (" + std::string(std::strerror(error)) + ")";
}

std::string WithoutTree(std::string name) {
  for (const std::string tree : {"posix/", "right/"})
    if (name.starts_with(tree)) return name.substr(tree.size());
  return name;
}

// "/usr/share/zoneinfo/posix/Europe/Paris" -> "Europe/Paris"; "" when the path is not in a
// zone folder (the zone folder as named, or with its own links resolved).
std::string NameInZoneFolder(const std::string &path) {
  const auto under = [&path](const std::string &folder) -> std::optional<std::string> {
    const std::string dir = folder == "/" ? folder : folder + "/";
    if (path.starts_with(dir) && path.size() > dir.size()) return WithoutTree(path.substr(dir.size()));
    return std::nullopt;
  };
  // Resolving the folder costs opens and a readlink, spared when the path names it as it is.
  const std::string folder = ZoneFolder();
  if (std::optional<std::string> name = under(folder)) return *name;
  if (const std::optional<std::string> resolved = ResolvedSystemFolder(folder)) {
    if (std::optional<std::string> name = under(*resolved)) return *name;
  }
  static const std::string kMarker = "/zoneinfo/";
  const size_t at = path.rfind(kMarker);
  if (at == std::string::npos || at + kMarker.size() == path.size()) return std::string();
  return WithoutTree(path.substr(at + kMarker.size()));
}

// The name of the zone file a link leads to, through as many links as the kernel follows:
// each target's folder resolved as the system resolves it (so "Lnk/../Europe/Paris", Lnk a
// linked folder, names the file read, not the text), stopping at the first path in a zone
// folder ("US/Eastern" stays the name chosen). "" when the chain leaves every zone folder.
std::string NameOfLinkedZone(const std::string &link) {
  constexpr int kMaxLinks = 40;  // the kernel's own limit
  std::string at = link;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    const std::optional<std::string> target = ReadSystemLink(at);
    if (!target || target->empty()) return std::string();
    const std::filesystem::path next = target->starts_with('/')
                                           ? std::filesystem::path(*target)
                                           : std::filesystem::path(at).parent_path() / *target;
    const std::string last = next.filename().string();
    const std::string lexical = next.lexically_normal().string();
    if (last.empty() || last == "." || last == "..") return NameInZoneFolder(lexical);
    const std::optional<std::string> folder = ResolvedSystemFolder(next.parent_path().string());
    // The folder cannot be opened: the text is all there is to go by.
    at = folder ? (*folder == "/" ? "/" + last : *folder + "/" + last) : lexical;
    if (std::string name = NameInZoneFolder(at); !name.empty()) return name;
  }
  return std::string();
}

// A zone that could not be had, and why: the error of its read when there was one, the
// root's missing zone folder, or a name the database does not have.
void WarnUnknown(const std::string &name, int error, bool inZoneFolder) {
  std::string why;
  if (error != 0 && !IsMissing(error)) {
    why = " " + CannotBeRead(error);
  } else if (inZoneFolder && !OpenSystemPath(ZoneFolder(), O_PATH | O_DIRECTORY)) {
    why = std::string(SystemRootPath().empty() ? ": the system" : ": the system root") +
          " has no zone database (" + ZoneFolder() + ")";
  } else {
    why = " is not in the zone database";
  }
  Warn("time zone \"" + name + "\"" + why + "; UTC is used");
}

// A TZ value, read as the C library reads it: a zone file first, then a rule string.
Resolved ResolveTz(const std::string &value, const std::string &source) {
  std::string text = value;
  if (text.starts_with(':')) text.erase(0, 1);
  if (text.empty()) return Utc(source);  // the C library takes an empty TZ as UTC
  const bool absolute = text.starts_with('/');
  ZoneRead zone = ReadZone(absolute ? text : ZoneFolder() + "/" + text);
  if (zone.file) {
    Resolved r;
    std::string name = absolute ? NameInZoneFolder(text) : WithoutTree(text);
    r.choice = {name.empty() ? text : name, source, true};
    r.file = std::move(zone.file);
    return r;
  }
  PosixTz rule = ParsePosixTz(text);
  if (!rule.named) {
    WarnUnknown(text, zone.error, !absolute);
    Resolved r = Utc(source, false);
    r.choice.name = text;
    return r;
  }
  Resolved r;
  r.choice = {text, source, true};
  r.rule = rule;
  return r;
}

// The zone /etc/timezone names: its first line, as Debian's tools write it. What is wrong with
// the file is told, naming it: a byte-order mark or blanks around the name are passed over and
// said so; a file that cannot be read, a NUL, a path, a climb out of the zone folder, a name too
// long or of odd characters leave it unused.
std::optional<std::string> TimezoneFileName() {
  const auto ignored = [](const std::string &what) -> std::optional<std::string> {
    Warn(std::string(kTimezone) + " " + what + "; it is ignored");
    return std::nullopt;
  };
  const UniqueFd fd = OpenSystemPath(kTimezone, O_RDONLY | O_NONBLOCK);
  if (!fd) {
    if (IsMissing(errno)) return std::nullopt;
    return ignored(CannotBeRead(errno));
  }
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) return ignored(CannotBeRead(errno));
  if (!S_ISREG(st.st_mode)) return ignored("is not a regular file");
  if (st.st_size > static_cast<off_t>(kShortFileLimit))
    return ignored("is larger than " + std::to_string(kShortFileLimit) + " bytes");
  errno = 0;
  const std::optional<std::string> text = ReadRegularFile(fd.Get(), kShortFileLimit);
  if (!text) {
    return ignored(errno != 0 ? CannotBeRead(errno)
                              : "grew past " + std::to_string(kShortFileLimit) + " bytes while it was read");
  }
  std::string line = text->substr(0, text->find('\n'));
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const bool marked = line.starts_with(kByteOrderMark);
  if (marked) line.erase(0, kByteOrderMark.size());
  if (line.find('\0') != std::string::npos) return ignored("holds a NUL byte");
  const size_t b = line.find_first_not_of(" \t\r");
  if (b == std::string::npos) return ignored("names no zone (its first line is empty)");
  const std::string name = line.substr(b, line.find_last_not_of(" \t\r") - b + 1);
  constexpr size_t kLongestName = 255;
  if (name.size() > kLongestName)
    return ignored("names no zone (its name is longer than " + std::to_string(kLongestName) + " bytes)");
  if (name.starts_with('/')) return ignored("names a path, not a zone (\"" + name + "\")");
  if (name.find("..") != std::string::npos)
    return ignored("names a path out of the zone folder (\"" + name + "\")");
  for (const char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
          c == '_' || c == '-' || c == '+' || c == '.'))
      return ignored("names no zone (\"" + name + "\" holds characters no zone name has)");
  }
  if (marked) Warn(std::string(kTimezone) + " begins with a byte-order mark; it is passed over");
  if (name.size() != line.size())
    Warn(std::string(kTimezone) + " has blanks around the name; they are passed over");
  return name;
}

// The zone file whose bytes equal a copied /etc/localtime: one zone1970.tab lists, else one
// zone.tab lists, else any in the zone folder, the shortest name first. Bounded against a
// hostile tree however large its tables: only a file of the copy's size is read, each file
// (by its identity, hard links included) at most once, at most kMaxNames names a list, and no
// more than kReadBudget bytes in all. Remembered for the bytes last asked about.
std::optional<std::string> NameOfCopy(const std::string &bytes) {
  static std::mutex lock;
  static std::string lastKey;
  static std::optional<std::string> lastName;
  const std::string key = SystemRootPath() + '\0' + ZoneFolder() + '\0' + bytes;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (key == lastKey) return lastName;
  }
  constexpr size_t kMaxNames = 10000;
  constexpr size_t kReadBudget = size_t{64} << 20;
  const std::string dir = ZoneFolder();
  std::map<std::pair<dev_t, ino_t>, bool> compared;
  size_t spent = 0;
  auto sameContent = [&](const std::string &name) {
    const UniqueFd fd = OpenSystemPath(dir + "/" + name, O_RDONLY | O_NONBLOCK);
    struct stat st;
    if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uintmax_t>(st.st_size) != bytes.size())
      return false;
    const auto [at, added] = compared.try_emplace({st.st_dev, st.st_ino}, false);
    if (!added || spent + bytes.size() > kReadBudget) return at->second;
    spent += bytes.size();
    at->second = ReadRegularFile(fd.Get(), bytes.size()) == bytes;
    return at->second;
  };
  auto shortest = [&](const std::vector<std::string> &names) -> std::optional<std::string> {
    std::optional<std::string> best;
    for (size_t i = 0; i < names.size() && i < kMaxNames; ++i) {
      const std::string &name = names[i];
      if (best && (name.size() > best->size() || (name.size() == best->size() && name >= *best))) continue;
      if (sameContent(name)) best = name;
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
        if (names.size() >= kMaxNames) return;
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

// TZ unset: /etc/localtime, by the zone its links lead to or by the zone file it copies, else
// /etc/timezone, else UTC.
Resolved ResolveSystem() {
  const bool linked = ReadSystemLink(kLocaltime).has_value();
  ZoneRead zone = ReadZone(kLocaltime);
  if (linked) {
    const std::string name = NameOfLinkedZone(kLocaltime);
    if (zone.file) {
      Resolved r;
      r.choice = {name.empty() ? "localtime" : name, kLocaltime, true};
      r.file = std::move(zone.file);
      return r;
    }
    if (!name.empty()) {
      WarnUnknown(name, zone.error, true);
      Resolved r = Utc(kLocaltime, false);
      r.choice.name = name;
      return r;
    }
  } else if (zone.file) {
    Resolved r;
    std::optional<std::string> name = NameOfCopy(*zone.bytes);
    if (!name) name = TimezoneFileName();
    r.choice = {name ? *name : "localtime", kLocaltime, true};
    r.file = std::move(zone.file);
    return r;
  }
  if (zone.error != 0 && !IsMissing(zone.error)) {
    Warn(std::string(kLocaltime) + " " + CannotBeRead(zone.error) + "; it is ignored");
  } else if (OpenSystemPath(kLocaltime, O_PATH | O_NOFOLLOW)) {
    Warn(std::string(kLocaltime) + " is not a zone file; it is ignored");
  }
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
