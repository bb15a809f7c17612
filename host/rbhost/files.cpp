/*
 * Checks a path with one stat call and words the refusal by what was found. A failed stat is
 * explained from errno, a wrong kind of file from the mode bits. Since stat follows symbolic
 * links, a link is judged by its target, and one whose target is gone counts as not found.
 */
#include "files.h"

#include <sys/stat.h>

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

std::string StatFailure(const std::string &what, const std::string &path, int error) {
  if (error == ENOENT) return what + " not found: " + path;
  if (error == ENOTDIR) return what + " not found (a part of the path is not a folder): " + path;
  return what + " cannot be reached (" + std::strerror(error) + "): " + path;
}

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
  // KindWords gives null for a regular file, which here is the wrong kind, so its words are
  // supplied on the spot.
  return what + " is " + (kind != nullptr ? kind : "a file") + ", not a folder: " + path;
}

}  // namespace rbhost
