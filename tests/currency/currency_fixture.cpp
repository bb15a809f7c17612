/*
 * Gives each currency test a newly loaded module, a property list of user defaults and a guard
 * that counts references, and takes them down again in a fixed order. Instances made through
 * NewFormatter are remembered with the plug-in they came from, so TearDown can hand each back to
 * the right one. Calls look the method up in the plug-in's registered class, as a host would, and
 * report a failed lookup as a test failure. The linked copy is the one thing that lives on from
 * test to test.
 */
#include "currency_fixture.h"

#include "Entry.h"
#include "MacPlatform/Settings.h"

namespace {

// The units linked into this test run one start-up for the whole process.
std::unique_ptr<host::LoadedPlugin> gLinked;

}  // namespace

Defaults UsDefaults() {
  return {{"NSCurrencySymbol", "$"},
          {"NSDecimalSeparator", "."},
          {"NSThousandsSeparator", ","},
          {"NSPositiveCurrencyFormatString", "$#,##0.00"},
          {"NSNegativeCurrencyFormatString", "($#,##0.00)"},
          {"NSInternationalCurrencyString", "USD"}};
}

// The mask keeps "," and "." as its own signs and "$" as the place of the symbol. Only the output
// takes the user's characters, so 12.25 comes out as "12,25 €".
Defaults EuroDefaults() {
  return {{"NSCurrencySymbol", "\u20ac"},
          {"NSDecimalSeparator", ","},
          {"NSThousandsSeparator", "."},
          {"NSPositiveCurrencyFormatString", "#,##0.00 $"},
          {"NSNegativeCurrencyFormatString", "-#,##0.00 $"},
          {"NSInternationalCurrencyString", "EUR"}};
}

std::string Show(REALstring s) {
  return s ? "\"" + host::ToUtf8(s) + "\"" : std::string("nil");
}

void CurrencyTest::SetUp() {
  plugin_test::ResetWorld();
  SetDefaults(UsDefaults());
  module_ = plugin_test::LoadFreshPlugin();
  ASSERT_TRUE(module_);
  // Started before the guard exists, so what the one-time start-up keeps is not charged to
  // whichever test happens to run first.
  Linked();
  guard_.emplace();
}

void CurrencyTest::TearDown() {
  // Newest first, and before any module goes: each entry holds a plain pointer to its plug-in,
  // which must still be loaded to run the destructor. The balance is checked only after this, when
  // the instances have given up their strings.
  for (auto it = instances_.rbegin(); it != instances_.rend(); ++it)
    it->plugin->ReleaseInstance(it->instance);
  instances_.clear();
  fresh_.clear();
  if (guard_) guard_->Check();
  guard_.reset();
  module_.reset();
  defaults_.reset();
  plugin_test::ResetWorld();
}

void CurrencyTest::SetDefaults(const Defaults &values) {
  std::vector<plugin_test::DefaultsEntry> entries;
  for (const auto &[key, value] : values) entries.push_back({key, value});
  defaults_.reset();
  defaults_.emplace(entries, true);
}

host::LoadedPlugin &CurrencyTest::Linked() {
  if (!gLinked) {
    std::string error;
    gLinked = host::RunPluginMain(REALPluginMain, &error);
    if (!gLinked) ADD_FAILURE() << "the linked plug-in did not start: " << error;
  }
  return *gLinked;
}

host::LoadedPlugin &CurrencyTest::FreshModule() {
  // A module keeps its Carbon bundle for good, so the balance is counted from after the load.
  guard_.reset();
  fresh_.push_back(plugin_test::LoadFreshPlugin());
  guard_.emplace();
  return fresh_.back() ? *fresh_.back() : Module();
}

REALobject CurrencyTest::NewFormatter(host::LoadedPlugin &plugin) {
  const host::RegisteredClass *cls = plugin.FindClass("CurrencyFormatter");
  if (!cls) {
    ADD_FAILURE() << "CurrencyFormatter is not registered";
    return nullptr;
  }
  REALobject instance = plugin.NewInstance(*cls);
  instances_.push_back({&plugin, instance});
  return instance;
}

void CurrencyTest::Release(host::LoadedPlugin &plugin, REALobject instance) {
  // Forgets the instance first, or TearDown would release it a second time.
  for (auto it = instances_.begin(); it != instances_.end(); ++it) {
    if (it->instance == instance) {
      instances_.erase(it);
      break;
    }
  }
  plugin.ReleaseInstance(instance);
}

host::Value CurrencyTest::Call(host::LoadedPlugin &plugin, REALobject instance, const std::string &name,
                               std::vector<host::Value> arguments) {
  host::Value result;
  const host::RegisteredClass *cls = plugin.FindClass("CurrencyFormatter");
  if (!cls) {
    ADD_FAILURE() << "CurrencyFormatter is not registered";
    return result;
  }
  for (const host::RegisteredMethod &method : cls->methods) {
    // Overloads are told apart by argument count alone: one argument finds the short Format, three
    // the one with two masks. Parameter types are not compared.
    if (method.declaration.name != name || method.declaration.parameters.size() != arguments.size()) continue;
    std::string error;
    if (!plugin.Call(instance, *cls, method, arguments, &result, &error)) ADD_FAILURE() << error;
    return result;
  }
  ADD_FAILURE() << "no CurrencyFormatter." << name << " with " << arguments.size() << " arguments";
  return result;
}

std::string CurrencyTest::CallText(host::LoadedPlugin &plugin, REALobject instance, const std::string &name,
                                   std::vector<host::Value> arguments) {
  host::Value result = Call(plugin, instance, name, std::move(arguments));
  EXPECT_EQ(result.type, host::ValueType::kString);
  return host::ToUtf8(result.string);
}

long CurrencyTest::EventCount(const std::string &event) const {
  long count = 0;
  for (const std::string &entry : plugin_test::PlatformEvents())
    if (entry == event) count++;
  return count;
}
