#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rbhost {

namespace {

// "a directory", "a FIFO", ... for what stat found; nullptr for a regular file.
const char *KindWords(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string Reason(const std::string &what, const std::string &words, const std::string &path) {
  return what + words + path;
}

std::string StatFailure(const std::string &what, const std::string &path, int error) {
  if (error == ENOENT) return what + " not found: " + path;
  if (error == ENOTDIR) return what + " not found (a part of the path is not a folder): " + path;
  return what + " cannot be reached (" + std::strerror(error) + "): " + path;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  ~Descriptor() {
    if (fd_ >= 0) (void)close(fd_);
  }
  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<std::string> RefuseUnlessFile(const std::string &what, const std::string &path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return StatFailure(what, path, errno);
  const char *kind = KindWords(st.st_mode);
  if (kind == nullptr) return std::nullopt;
  return what + " is " + kind + ", not a file: " + path;
}

std::optional<std::string> RefuseUnlessFolder(const std::string &what, const std::string &path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return StatFailure(what, path, errno);
  if (S_ISDIR(st.st_mode)) return std::nullopt;
  const char *kind = KindWords(st.st_mode);
  return what + " is " + (kind != nullptr ? kind : "a file") + ", not a folder: " + path;
}

std::optional<std::string> ReadRegularFile(const std::string &what, const std::string &path, size_t limit,
                                           std::string *error) {
  // O_NONBLOCK: a FIFO put in the file's place after the check must not hang the open.
  Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.Get() < 0) {
    int e = errno;
    *error = e == ENOENT ? what + " not found: " + path
                         : what + " cannot be read (" + std::strerror(e) + "): " + path;
    return std::nullopt;
  }
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0 || KindWords(st.st_mode) != nullptr) {
    *error = what + " is not a regular file: " + path;
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = Reason(what, std::string(" cannot be read (") + std::strerror(errno) + "): ", path);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > limit) {
      *error = Reason(what, " is larger than " + std::to_string(limit / 1024) + " KiB: ", path);
      return std::nullopt;
    }
  }
  return bytes;
}

}  // namespace rbhost
