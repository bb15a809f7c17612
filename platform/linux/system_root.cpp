// Absolute system paths are read below a settable root, so tests and rbhost can lay out
// the files of another machine without touching this one.
#include <mutex>
#include <string>

#include "linux_facts/linux_facts.h"
#include "linux_facts/system_files.h"

namespace linux_facts {
namespace {

std::mutex gRootLock;
std::string gRoot;  // without a trailing slash; empty means "/"

bool HasDotDot(const std::string &path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

void SetSystemRoot(const std::string &root) {
  std::string r = root;
  while (!r.empty() && r.back() == '/') r.pop_back();
  std::lock_guard<std::mutex> lock(gRootLock);
  gRoot = r;
}

std::string SystemRootPath() {
  std::lock_guard<std::mutex> lock(gRootLock);
  return gRoot;
}

// An empty answer means the path was refused: a caller that opens it finds nothing.
std::string UnderSystemRoot(const std::string &absolutePath) {
  if (absolutePath.empty() || absolutePath[0] != '/' || HasDotDot(absolutePath) ||
      absolutePath.find('\0') != std::string::npos)
    return std::string();
  std::lock_guard<std::mutex> lock(gRootLock);
  return gRoot + absolutePath;
}

}  // namespace linux_facts
