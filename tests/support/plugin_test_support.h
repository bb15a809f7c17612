// Driving the plug-in module the way the host does, with the host's and the platform's test
// facilities reset between tests and a check that nothing was leaked or given up twice.
#ifndef PLUGIN_TEST_SUPPORT_H
#define PLUGIN_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <host/plugin.h>
#include <host/strings.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "test_files.h"

namespace plugin_test {

const char *PluginPath();

// Host facilities off and empty, host version 5.5, platform settings at their defaults.
void ResetWorld();

// A private copy of the module, so its process-wide slots start empty. Fails the test (and
// gives null) when it does not load.
std::unique_ptr<host::LoadedPlugin> LoadFreshPlugin();

// A user-defaults property list written to a temporary file and handed to the platform with
// MPSetDefaultsFile(path, only). Removed, and the platform told, when it goes.
struct DefaultsEntry {
  std::string key;
  std::variant<std::string, std::vector<std::string>> value;
};
std::string DefaultsPlist(const std::vector<DefaultsEntry> &entries);
class DefaultsFile {
 public:
  explicit DefaultsFile(const std::vector<DefaultsEntry> &entries, bool only = true);
  ~DefaultsFile();
  DefaultsFile(const DefaultsFile &) = delete;
  DefaultsFile &operator=(const DefaultsFile &) = delete;
  const std::string &path() const { return path_; }

 private:
  test_files::TempFolder folder_;
  std::string path_;
};

// While it lives, what is allocated is not reported as leaked by the leak checker: for a test
// of a host that lacks the entries to be given strings back.
class LeaksExpected {
 public:
  LeaksExpected();
  ~LeaksExpected();
  LeaksExpected(const LeaksExpected &) = delete;
  LeaksExpected &operator=(const LeaksExpected &) = delete;
};

// From construction on: every host string reference made is given up exactly once, and the
// platform's live Core Foundation objects and autorelease pools are back where they were.
class BalanceGuard {
 public:
  BalanceGuard();
  ~BalanceGuard();  // checks, unless Check() was called
  BalanceGuard(const BalanceGuard &) = delete;
  BalanceGuard &operator=(const BalanceGuard &) = delete;
  void Check();

 private:
  long liveObjects_;
  long livePools_;
  bool checked_ = false;
};

// A fixture: the world reset, then Load() gives a fresh module (null, with the test failed, when
// it does not load) and starts the balance guard. TearDown drops the module's instances first,
// then checks the balance.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  host::LoadedPlugin *Load();
  std::unique_ptr<host::LoadedPlugin> plugin;
  std::optional<BalanceGuard> guard;
};

// A registered method called by name; a failed call fails the test and gives a Nothing value.
host::Value CallWith(host::LoadedPlugin &plugin, std::string_view className, std::string_view method,
                     std::vector<host::Value> arguments);
template <class... Arguments>
host::Value Call(host::LoadedPlugin &plugin, std::string_view className, std::string_view method,
                 Arguments &&...arguments) {
  std::vector<host::Value> list;
  (list.push_back(std::forward<Arguments>(arguments)), ...);
  return CallWith(plugin, className, method, std::move(list));
}

// Text of a String result as UTF-8, and whether it is nil.
std::string Text(const host::Value &v);
bool IsNil(const host::Value &v);

// The call log's entries that start with prefix ("resolve ", "call "), in order.
std::vector<std::string> LogEntries(std::string_view prefix);
// The platform's event log, in order.
std::vector<std::string> PlatformEvents();

}  // namespace plugin_test

#endif
