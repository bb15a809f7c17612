// Opening and reading system files inside the system root. The kernel resolves paths
// inside the root when it has openat2; where it refuses (an old kernel, a seccomp filter) the
// same resolution is done here, one component at a time.
#include "linux_facts/system_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <deque>

namespace linux_facts {

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows in one lookup

std::atomic<bool> gManual{false};
std::atomic<bool> gKernelRefused{false};  // openat2 answered ENOSYS or EPERM once

bool IsAbsolute(std::string_view path) {
  return !path.empty() && path[0] == '/' && path.find('\0') == std::string_view::npos;
}

UniqueFd Fail(int error) {
  errno = error;
  return UniqueFd();
}

// The components of a path in order; a trailing slash leaves one empty last component, so
// the name before it must be a folder.
void PushComponents(std::string_view path, std::deque<std::string> &out) {
  std::deque<std::string> parts;
  size_t at = 0;
  while (at < path.size()) {
    const size_t end = std::min(path.find('/', at), path.size());
    if (end > at) parts.emplace_back(path.substr(at, end - at));
    at = end + 1;
  }
  if (!path.empty() && path.back() == '/' && !parts.empty()) parts.emplace_back();
  out.insert(out.begin(), parts.begin(), parts.end());
}

struct FolderId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FolderId &o) const { return dev == o.dev && ino == o.ino; }
};

bool IdOf(int fd, FolderId &id, mode_t *mode = nullptr) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  if (mode) *mode = st.st_mode;
  return true;
}

int OpenPath(int dirfd, const char *name) {
  return ::openat(dirfd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

// The resolution openat2 does with RESOLVE_IN_ROOT: absolute link targets restart at the
// root, ".." at the root stays there, at most kMaxLinks links. The folders walked are kept
// as identities, not descriptors, and ".." must land on the one recorded, so a folder moved
// during the walk fails it instead of leading out.
UniqueFd ResolveByHand(int rootfd, std::string_view path, int flags) {
  std::deque<std::string> rest;
  PushComponents(path, rest);
  if (rest.empty()) rest.emplace_back(".");
  FolderId rootId;
  if (!IdOf(rootfd, rootId)) return UniqueFd();
  UniqueFd cur(OpenPath(rootfd, "."));
  if (!cur) return UniqueFd();
  FolderId curId = rootId;
  std::vector<FolderId> above;  // the folders from the root down to cur's parent
  int links = 0;
  while (!rest.empty()) {
    const std::string name = std::move(rest.front());
    rest.pop_front();
    const bool last = rest.empty();
    if (name.empty() || name == ".") {
      if (last) return UniqueFd(::openat(cur.Get(), ".", flags));
      continue;
    }
    if (name == "..") {
      if (!above.empty()) {
        UniqueFd up(OpenPath(cur.Get(), ".."));
        FolderId upId;
        if (!up || !IdOf(up.Get(), upId)) return UniqueFd();
        if (!(upId == above.back())) return Fail(EAGAIN);
        cur = std::move(up);
        curId = upId;
        above.pop_back();
      }
      if (last) return UniqueFd(::openat(cur.Get(), ".", flags));
      continue;
    }
    UniqueFd next(OpenPath(cur.Get(), name.c_str()));
    FolderId nextId;
    mode_t mode;
    if (!next || !IdOf(next.Get(), nextId, &mode)) return UniqueFd();
    if (S_ISLNK(mode) && !(last && (flags & O_NOFOLLOW))) {
      if (++links > kMaxLinks) return Fail(ELOOP);
      char target[PATH_MAX];
      const ssize_t n = ::readlinkat(next.Get(), "", target, sizeof target);
      if (n < 0) return UniqueFd();
      if (n == 0) return Fail(ENOENT);
      if (static_cast<size_t>(n) == sizeof target) return Fail(ENAMETOOLONG);
      const std::string_view text(target, static_cast<size_t>(n));
      if (text[0] == '/') {
        cur = UniqueFd(OpenPath(rootfd, "."));
        if (!cur) return UniqueFd();
        curId = rootId;
        above.clear();
      }
      PushComponents(text, rest);
      if (rest.empty()) rest.emplace_back(".");
      continue;
    }
    if (last) return UniqueFd(::openat(cur.Get(), name.c_str(), flags | O_NOFOLLOW));
    if (!S_ISDIR(mode)) return Fail(ENOTDIR);
    above.push_back(curId);
    cur = std::move(next);
    curId = nextId;
  }
  return Fail(ENOENT);
}

UniqueFd OpenInKernel(int rootfd, std::string_view path, int flags) {
  open_how how{};
  how.flags = static_cast<uint64_t>(static_cast<unsigned>(flags));
  how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
  const std::string p(path);
  for (int attempt = 0; attempt < 16; ++attempt) {
    const long fd = ::syscall(SYS_openat2, rootfd, p.c_str(), &how, sizeof how);
    if (fd >= 0) return UniqueFd(static_cast<int>(fd));
    // EAGAIN: a rename elsewhere raced the lookup, which the kernel asks to be retried.
    if (errno != EAGAIN && errno != EINTR) break;
  }
  return UniqueFd();
}

}  // namespace

UniqueFd OpenSystemPath(std::string_view absolutePath, int flags) {
  if (!IsAbsolute(absolutePath)) return Fail(EINVAL);
  // openat2 refuses O_PATH with any flag beyond these few.
  flags |= (flags & O_PATH) ? O_CLOEXEC : O_CLOEXEC | O_NOCTTY;
  const std::string root = SystemRootPath();
  // The whole file system as root: ordinary resolution is the same and needs no walk.
  if (root.empty()) return UniqueFd(::open(std::string(absolutePath).c_str(), flags));
  UniqueFd rootfd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!rootfd) return UniqueFd();
  if (!gManual.load(std::memory_order_relaxed) && !gKernelRefused.load(std::memory_order_relaxed)) {
    UniqueFd fd = OpenInKernel(rootfd.Get(), absolutePath, flags);
    if (fd || (errno != ENOSYS && errno != EPERM)) return fd;
    gKernelRefused.store(true, std::memory_order_relaxed);
  }
  return ResolveByHand(rootfd.Get(), absolutePath, flags);
}

std::optional<std::string> ReadRegularFile(int fd, size_t limit) try {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
  limit = std::min(limit, static_cast<size_t>(SSIZE_MAX) - 1);
  if (static_cast<uintmax_t>(st.st_size) > limit) return std::nullopt;
  // One byte more than the size, so the end shows in one read; files of /proc say 0.
  const size_t start = st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : size_t{4096};
  std::string text(std::min(start, limit + 1), '\0');
  size_t used = 0;
  for (;;) {
    if (used == text.size()) {
      if (used > limit) return std::nullopt;  // it grew past the limit while read
      text.resize(std::min(text.size() * 2, limit + 1));
    }
    const ssize_t n = ::read(fd, text.data() + used, text.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  text.resize(used);
  return text;
} catch (const std::bad_alloc &) {
  // Callers are reached from C calls, which an exception cannot pass: no bytes, as a failed
  // allocation of C's gives.
  errno = ENOMEM;
  return std::nullopt;
}

std::optional<std::string> ReadSystemFile(std::string_view absolutePath, size_t limit) {
  const UniqueFd fd = OpenSystemPath(absolutePath, O_RDONLY | O_NONBLOCK);
  return ReadRegularFile(fd.Get(), limit);
}

std::optional<std::string> ReadSystemLink(std::string_view absolutePath) {
  if (!IsAbsolute(absolutePath)) return std::nullopt;
  const size_t slash = absolutePath.rfind('/');
  const std::string name(absolutePath.substr(slash + 1));
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const UniqueFd dir = OpenSystemPath(slash == 0 ? std::string_view("/") : absolutePath.substr(0, slash),
                                      O_PATH | O_DIRECTORY);
  if (!dir) return std::nullopt;
  char target[PATH_MAX];
  const ssize_t n = ::readlinkat(dir.Get(), name.c_str(), target, sizeof target);
  if (n <= 0 || static_cast<size_t>(n) == sizeof target) return std::nullopt;
  return std::string(target, static_cast<size_t>(n));
}

namespace {

// Where an open descriptor leads, as the kernel names it.
std::optional<std::string> PathOf(int fd) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  if (n <= 0 || static_cast<size_t>(n) == sizeof target || target[0] != '/') return std::nullopt;
  return std::string(target, static_cast<size_t>(n));
}

}  // namespace

std::optional<std::string> ResolvedSystemFolder(std::string_view absolutePath) {
  const UniqueFd folder = OpenSystemPath(absolutePath, O_PATH | O_DIRECTORY);
  if (!folder) return std::nullopt;
  std::optional<std::string> path = PathOf(folder.Get());
  const std::string root = SystemRootPath();
  if (!path || root.empty()) return path;
  const UniqueFd rootFd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const std::optional<std::string> rootPath = rootFd ? PathOf(rootFd.Get()) : std::nullopt;
  if (!rootPath) return std::nullopt;
  if (*rootPath == "/") return path;
  if (*path == *rootPath) return std::string("/");
  if (!path->starts_with(*rootPath + "/")) return errno = EXDEV, std::nullopt;
  return path->substr(rootPath->size());
}

std::optional<std::vector<SystemFolderEntry>> ListSystemFolder(std::string_view absolutePath) {
  UniqueFd fd = OpenSystemPath(absolutePath, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
  if (!fd) return std::nullopt;
  DIR *dir = ::fdopendir(fd.Get());
  if (dir == nullptr) return std::nullopt;
  fd.Release();
  std::vector<SystemFolderEntry> entries;
  errno = 0;
  while (const dirent *e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") entries.push_back({std::string(name), e->d_type});
  }
  const bool failed = errno != 0;
  ::closedir(dir);
  if (failed) return std::nullopt;
  return entries;
}

void ForceManualResolutionForTesting(bool manual) {
  gManual.store(manual, std::memory_order_relaxed);
}

}  // namespace linux_facts
