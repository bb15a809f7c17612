// Paths given on rbhost's command line: what they are, in words a user recognises, and the
// one way rbhost reads a file (POSIX, regular files only, bounded).
#ifndef RBHOST_FILES_H
#define RBHOST_FILES_H

#include <cstddef>
#include <optional>
#include <string>

namespace rbhost {

// nullopt when `path` is a regular file; else a one-line reason naming `what` and the path:
// "defaults file not found: /x", "defaults file is a directory, not a file: /tmp", ...
std::optional<std::string> RefuseUnlessFile(const std::string &what, const std::string &path);
// The same for a folder: "system root is a file, not a folder: /etc/passwd".
std::optional<std::string> RefuseUnlessFolder(const std::string &what, const std::string &path);

// The whole file, or nullopt and a reason. Never blocks on a FIFO or a device.
std::optional<std::string> ReadRegularFile(const std::string &what, const std::string &path, size_t limit,
                                           std::string *error);

}  // namespace rbhost

#endif
