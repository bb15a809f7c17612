// Shared ground of the currency tests: the loaded module (a fresh copy per test) and the
// plug-in's units linked in so inner functions can be called, user defaults from a temporary
// property list, and the check that every host string and Core Foundation object made in a
// test is given up exactly once.
#ifndef CURRENCY_TESTS_FIXTURE_H
#define CURRENCY_TESTS_FIXTURE_H

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/test_facilities.h"
#include "plugin_test_support.h"

using Defaults = std::map<std::string, std::string>;

// The settings the formatter's examples are written for.
Defaults UsDefaults();
// Another user's: the euro after the number, a decimal comma and points between groups.
Defaults EuroDefaults();

class CurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Replaces the user defaults with exactly these keys.
  void SetDefaults(const Defaults &values);

  host::LoadedPlugin &Module() { return *module_; }
  host::LoadedPlugin &Linked();
  // Another module copy, whose host entries are all still to be looked up. Call it before
  // anything else of the test: the balance is counted afresh from here.
  host::LoadedPlugin &FreshModule();

  // A new CurrencyFormatter instance of that plug-in, released in TearDown.
  REALobject NewFormatter(host::LoadedPlugin &plugin);
  // Releases one instance now (its destructor runs).
  void Release(host::LoadedPlugin &plugin, REALobject instance);

  // A registered CurrencyFormatter method called on an instance, by name and argument count.
  host::Value Call(host::LoadedPlugin &plugin, REALobject instance, const std::string &name,
                   std::vector<host::Value> arguments = {});
  std::string CallText(host::LoadedPlugin &plugin, REALobject instance, const std::string &name,
                       std::vector<host::Value> arguments = {});

  // How many platform events equal this text.
  long EventCount(const std::string &event) const;

 private:
  struct Owned {
    host::LoadedPlugin *plugin;
    REALobject instance;
  };
  std::unique_ptr<host::LoadedPlugin> module_;
  std::vector<std::unique_ptr<host::LoadedPlugin>> fresh_;
  std::vector<Owned> instances_;
  std::optional<plugin_test::DefaultsFile> defaults_;
  std::optional<plugin_test::BalanceGuard> guard_;
};

// "nil" for a nil host string, else its text in quotes, for readable failures.
std::string Show(REALstring s);

#endif
