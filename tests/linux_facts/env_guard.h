// Test helpers: the locale and zone variables put back as they were, and a scratch folder.
#ifndef TESTS_LINUX_FACTS_ENV_GUARD_H
#define TESTS_LINUX_FACTS_ENV_GUARD_H

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Saves every variable the facts read, clears them, and restores them when it goes.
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

// A fresh folder under the temporary directory, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path &path() const { return path_; }
  void Write(const std::string &relative, const std::string &content) const;
  static std::string Read(const std::filesystem::path &path);  // the bytes of any file; "" if none

 private:
  std::filesystem::path path_;
};

#endif
