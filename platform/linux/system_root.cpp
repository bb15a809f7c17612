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

}  // namespace linux_facts
