// Paths given on rbhost's command line: what they are, in words a user recognises. rbhost
// reads no file itself: the platform reads the defaults file, the loader the plug-in.
#ifndef RBHOST_FILES_H
#define RBHOST_FILES_H

#include <optional>
#include <string>

namespace rbhost {

// nullopt when `path` is a regular file; else a one-line reason naming `what` and the path:
// "defaults file not found: /x", "defaults file is a directory, not a file: /tmp", ...
std::optional<std::string> RefuseUnlessFile(const std::string &what, const std::string &path);
// The same for a folder: "system root is a file, not a folder: /etc/passwd".
std::optional<std::string> RefuseUnlessFolder(const std::string &what, const std::string &path);

}  // namespace rbhost

#endif
