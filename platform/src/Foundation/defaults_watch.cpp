// The user-defaults file watched through inotify (see mp/defaults_watch.h).
#include "mp/defaults_watch.h"

#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace mp {
namespace {

// Every change of an entry of the file's folder (the file written, replaced, renamed, removed,
// its mode changed), and the folder's own move or removal.
constexpr uint32_t kFolderEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                   IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// A folder above it can put another file in its place only by being moved or removed itself.
constexpr uint32_t kAboveEvents = IN_DELETE_SELF | IN_MOVE_SELF;
// The file itself, for a write through a hard link in a folder not watched.
constexpr uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DONT_FOLLOW;

struct Watch {
  std::string path;
  int fd = -1;
  bool watchable = false;
  unsigned changes = 1;  // never kNotWatched
  unsigned setUpAt = 0;  // changes when the watch was set up
};

std::mutex gWatchLock;
Watch gWatch;

// A child of fork shares the queue's descriptor: it would drain the parent's reports.
void ChildForgetsWatch() {
  if (gWatch.fd >= 0) close(gWatch.fd);
  gWatch = Watch{};
}

void Count(Watch &w) {
  if (++w.changes == kNotWatched) ++w.changes;
}

// The folder of a path reached with no link on the way, as written: absolute, already in its
// normal form (no ".", "..", or repeated slash, which links make mean other places), the
// folder its own real path, and the file itself no link. Nothing otherwise.
std::optional<std::string> FolderWithoutLinks(const std::string &path) {
  if (!path.starts_with('/')) return std::nullopt;
  const std::filesystem::path p(path);
  if (p.lexically_normal().string() != path || !p.has_filename()) return std::nullopt;
  const std::string folder = p.parent_path().string();
  char real[PATH_MAX];
  if (realpath(folder.c_str(), real) == nullptr || folder != real) return std::nullopt;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return std::nullopt;
  return folder;
}

// A new queue with the file, its folder and every folder above it; -1 when the kernel refuses
// one. A file not there yet is watched from when it comes, by the report of its coming.
int WatchFolders(const std::string &path, const std::string &folder) {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return -1;
  bool ok = inotify_add_watch(fd, folder.c_str(), kFolderEvents) >= 0 &&
            (inotify_add_watch(fd, path.c_str(), kFileEvents) >= 0 || errno == ENOENT);
  for (std::filesystem::path above = std::filesystem::path(folder).parent_path(); ok;
       above = above.parent_path()) {
    ok = inotify_add_watch(fd, above.c_str(), kAboveEvents) >= 0;
    if (above == above.root_path()) break;
  }
  if (!ok) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void WatchDefaultsFile(const std::string &path) {
  std::lock_guard<std::mutex> guard(gWatchLock);
  Watch &w = gWatch;
  // Kept while nothing changed; after a change it is set up again, for the folders may be
  // others now and the file a link.
  if (w.path == path && (w.fd >= 0 ? w.changes == w.setUpAt : !w.watchable)) return;
  static const bool forkHandled = pthread_atfork(nullptr, nullptr, ChildForgetsWatch) == 0;
  if (w.fd >= 0) close(w.fd);
  w.path = path;
  w.fd = -1;
  const std::optional<std::string> folder = forkHandled ? FolderWithoutLinks(path) : std::nullopt;
  if (folder) w.fd = WatchFolders(path, *folder);
  w.watchable = w.fd >= 0;
  Count(w);
  w.setUpAt = w.changes;
}

unsigned PollDefaultsFile() {
  std::lock_guard<std::mutex> guard(gWatchLock);
  Watch &w = gWatch;
  if (w.fd < 0) return kNotWatched;
  alignas(inotify_event) char reports[4096];
  for (;;) {
    const ssize_t n = read(w.fd, reports, sizeof reports);
    if (n > 0) {
      Count(w);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return w.changes;  // drained
    break;
  }
  // A queue that fails can no longer tell: the next refresh sets up a new one.
  close(w.fd);
  w.fd = -1;
  Count(w);
  return kNotWatched;
}

}  // namespace mp
