// Test helpers: the locale and zone variables put back as they were, and the warnings told.
#ifndef TESTS_LINUX_FACTS_ENV_GUARD_H
#define TESTS_LINUX_FACTS_ENV_GUARD_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Saves every variable the facts read, clears them, and restores them when it goes, with the
// system root, the chosen locale and the chosen zone back at their defaults.
class EnvGuard {
 public:
  EnvGuard();
  ~EnvGuard();
  EnvGuard(const EnvGuard &) = delete;
  EnvGuard &operator=(const EnvGuard &) = delete;
  static void Set(const char *name, const char *value);  // nullptr unsets

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The warnings told while it lives, starting from none told.
class WarningLog {
 public:
  WarningLog();
  ~WarningLog();
  WarningLog(const WarningLog &) = delete;
  WarningLog &operator=(const WarningLog &) = delete;
  std::vector<std::string> told;
};

#endif
