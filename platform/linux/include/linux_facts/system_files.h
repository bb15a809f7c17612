// Reading the files of the system root: every path and every link in it stays inside the
// root, nothing blocks, and nothing is read past a stated limit.
#ifndef MACPLATFORM_LINUX_SYSTEM_FILES_H
#define MACPLATFORM_LINUX_SYSTEM_FILES_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linux_facts {

// Short configuration files: etc/timezone, etc/machine-info.
inline constexpr size_t kShortFileLimit = 8 * 1024;
// Compiled zone files, a copied etc/localtime and the zone tables (the largest today is
// about 115 KiB).
inline constexpr size_t kZoneFileLimit = 1024 * 1024;
// Property lists use the platform's own limit, MPPropertyListMaxBytes.

// A descriptor closed when it goes; -1 is none.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd &&other) noexcept : fd_(other.Release()) {}
  UniqueFd &operator=(UniqueFd &&other) noexcept;
  UniqueFd(const UniqueFd &) = delete;
  UniqueFd &operator=(const UniqueFd &) = delete;
  ~UniqueFd();
  int Get() const { return fd_; }
  int Release();
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The root as set, without a trailing slash; empty for the whole file system.
std::string SystemRootPath();

// Opens an absolute path of the system, resolved inside the root: absolute link targets
// start again at the root and ".." never climbs above it. flags are open(2)'s, for reading;
// O_CLOEXEC, and O_NOCTTY unless O_PATH, are always added. None (errno set) when anything
// fails.
UniqueFd OpenSystemPath(std::string_view absolutePath, int flags);

// The bytes of a regular file of the system, opened without blocking; none when it is not
// a regular file, cannot be read, or holds more than limit bytes.
std::optional<std::string> ReadSystemFile(std::string_view absolutePath, size_t limit);

// The same for a descriptor already open (a file of the user's, or one a walk found).
std::optional<std::string> ReadRegularFile(int fd, size_t limit);

// The target text of the symbolic link at the path; its last component is not followed,
// the folders before it are resolved inside the root. None when it is no link.
std::optional<std::string> ReadSystemLink(std::string_view absolutePath);

// The path of a folder of the system with every link in it resolved inside the root, as
// that root sees it ("/usr/share/zoneinfo/Lnk/.." -> where Lnk leads, then up). None (errno
// set) when the folder cannot be opened, or the process's descriptors cannot be named.
std::optional<std::string> ResolvedSystemFolder(std::string_view absolutePath);

// The entries of a folder of the system, without "." and "..", in no particular order.
// kind is the d_type of the entry (DT_REG, DT_DIR, DT_LNK, ... or DT_UNKNOWN); a link is
// reported as a link: follow it by reading its path through the calls above.
struct SystemFolderEntry {
  std::string name;
  unsigned char kind;
};
std::optional<std::vector<SystemFolderEntry>> ListSystemFolder(std::string_view absolutePath);

// Tests: resolve by hand, component by component, as on a kernel without openat2.
void ForceManualResolutionForTesting(bool manual);

}  // namespace linux_facts

#endif
