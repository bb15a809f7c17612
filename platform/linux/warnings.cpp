// Warnings for the user, each told once: a caller may meet the same fallback on every call.
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>

#include "linux_facts/linux_facts.h"

namespace linux_facts {
namespace {

// With no handler of the program's, a warning is not lost: it goes to standard error, once.
void WriteToStandardError(const char *message, void *) {
  std::string line = "MacPlatform: ";
  line += message;
  line += '\n';
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}

std::mutex gWarningLock;
WarningHandler gHandler = WriteToStandardError;
void *gContext = nullptr;
std::set<std::string> &Told() {
  static auto *told = new std::set<std::string>();
  return *told;
}

}  // namespace

void SetWarningHandler(WarningHandler handler, void *context) {
  std::lock_guard<std::mutex> lock(gWarningLock);
  gHandler = handler != nullptr ? handler : WriteToStandardError;
  gContext = handler != nullptr ? context : nullptr;
}

void Warn(const std::string &message) {
  WarningHandler handler;
  void *context;
  {
    std::lock_guard<std::mutex> lock(gWarningLock);
    if (!Told().insert(message).second) return;
    handler = gHandler;
    context = gContext;
  }
  handler(message.c_str(), context);
}

void ForgetWarnings() {
  std::lock_guard<std::mutex> lock(gWarningLock);
  Told().clear();
}

}  // namespace linux_facts
