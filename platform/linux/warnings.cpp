// Warnings for the user, each told once: a caller may meet the same fallback on every call.
#include <mutex>
#include <set>
#include <string>

#include "linux_facts/linux_facts.h"

namespace linux_facts {
namespace {

std::mutex gWarningLock;
WarningHandler gHandler = nullptr;
void *gContext = nullptr;
std::set<std::string> &Told() {
  static auto *told = new std::set<std::string>();
  return *told;
}

}  // namespace

void SetWarningHandler(WarningHandler handler, void *context) {
  std::lock_guard<std::mutex> lock(gWarningLock);
  gHandler = handler;
  gContext = context;
}

void Warn(const std::string &message) {
  WarningHandler handler;
  void *context;
  {
    std::lock_guard<std::mutex> lock(gWarningLock);
    if (gHandler == nullptr || !Told().insert(message).second) return;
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
