/*
 * Sets up and checks the surroundings of a plug-in test: it resets the host's and platform's test
 * state, loads the module, calls its methods and reads back the logs. In the fixture, SetUp
 * resets, Load brings in the module and then starts a BalanceGuard, and TearDown lets go of the
 * module before the guard compares. The guard and LeaksExpected both start and stop the one host
 * ledger. DefaultsFile likewise changes a platform-wide setting for as long as it lives.
 */
#include "plugin_test_support.h"

#include <MacPlatform/Settings.h>
#include <host/test_facilities.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLUGIN_TEST_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PLUGIN_TEST_LEAK_CHECKED 1
#endif
#if PLUGIN_TEST_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace plugin_test {

// A host string reuses a block of this thread's free lists, made perhaps by an earlier test:
// one left with the host from such a block would be reported as leaked where the block was
// made. Starting the ledger empties the lists and fills them with blocks made in the scope.
LeaksExpected::LeaksExpected() {
#if PLUGIN_TEST_LEAK_CHECKED
  // Comes before StartLedger so that the blocks it puts in the free lists are already exempt from
  // leak reports.
  __lsan_disable();
#endif
  host::StartLedger();
}

LeaksExpected::~LeaksExpected() {
  host::StopLedger();
#if PLUGIN_TEST_LEAK_CHECKED
  __lsan_enable();
#endif
}

const char *PluginPath() {
  return LOCALE_PLUGIN_PATH;
}

void ResetWorld() {
  host::ResetTestFacilities();
  host::SetHostVersion(5.5);
  MPSettingsReset();
}

std::unique_ptr<host::LoadedPlugin> LoadFreshPlugin() {
  std::string error;
  std::unique_ptr<host::LoadedPlugin> plugin = host::LoadPlugin(PluginPath(), true, &error);
  if (!plugin) ADD_FAILURE() << "the plug-in did not load: " << error;
  return plugin;
}

// Works one character at a time, so the ampersands it adds are not escaped again: "a<b&c" gives
// "a&lt;b&amp;c". Quotes stay as they are, which is enough for element text but not for an
// attribute.
static std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string DefaultsPlist(const std::vector<DefaultsEntry> &entries) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Example//DTD PLIST 1.0//EN\" "
      "\"http://example.invalid/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n";
  for (const DefaultsEntry &entry : entries) {
    xml += "  <key>" + Escaped(entry.key) + "</key>\n";
    if (const std::string *text = std::get_if<std::string>(&entry.value)) {
      xml += "  <string>" + Escaped(*text) + "</string>\n";
    } else {
      xml += "  <array>\n";
      for (const std::string &item : std::get<std::vector<std::string>>(entry.value))
        xml += "    <string>" + Escaped(item) + "</string>\n";
      xml += "  </array>\n";
    }
  }
  return xml + "</dict>\n</plist>\n";
}

// folder_ must stay declared ahead of path_, because path_ is initialised by writing into that
// folder.
DefaultsFile::DefaultsFile(const std::vector<DefaultsEntry> &entries, bool only)
    : path_(folder_.Write("defaults.plist", DefaultsPlist(entries))) {
  MPSetDefaultsFile(path_.c_str(), only ? 1 : 0);
}

// The body runs before the members are destroyed, so the platform drops the path while the folder
// still exists.
DefaultsFile::~DefaultsFile() {
  MPSetDefaultsFile(nullptr, 0);
}

BalanceGuard::BalanceGuard() : liveObjects_(MPLiveObjectCount()), livePools_(MPLivePoolCount()) {
  host::StartLedger();
}

BalanceGuard::~BalanceGuard() {
  // The report is read from the ledger, so the check has to come before StopLedger.
  if (!checked_) Check();
  host::StopLedger();
}

void BalanceGuard::Check() {
  // Set first so that the destructor does not check again and report the same failures twice.
  checked_ = true;
  host::LedgerReport report = host::CheckLedger();
  EXPECT_EQ(report.live, 0) << "host strings never given up, the first: "
                            << (report.liveTexts.empty() ? std::string() : report.liveTexts.front());
  EXPECT_EQ(report.unlocksOfDead, 0) << "host strings given up more than once";
  EXPECT_EQ(MPLiveObjectCount(), liveObjects_) << "Core Foundation objects leaked or freed twice";
  EXPECT_EQ(MPLivePoolCount(), livePools_) << "autorelease pools left behind";
}

void PluginTest::SetUp() {
  ResetWorld();
}

void PluginTest::TearDown() {
  plugin.reset();
  if (guard) guard->Check();
  guard.reset();
  ResetWorld();
}

host::LoadedPlugin *PluginTest::Load() {
  // Loading precedes the guard, so the guard's starting counts are taken with the module already
  // loaded. On a second Load, emplace destroys the earlier guard, which makes its check then
  // unless it was already made.
  plugin = LoadFreshPlugin();
  guard.emplace();
  return plugin.get();
}

host::Value CallWith(host::LoadedPlugin &plugin, std::string_view className, std::string_view method,
                     std::vector<host::Value> arguments) {
  host::Value result;
  std::string error;
  if (!plugin.Call(className, method, arguments, &result, &error))
    ADD_FAILURE() << "calling " << className << "." << method << ": " << error;
  return result;
}

std::string Text(const host::Value &v) {
  return host::ToUtf8(v.string);
}
// An empty string behind a non-null pointer is not nil.
bool IsNil(const host::Value &v) {
  return v.type == host::ValueType::kString && v.string == nullptr;
}

std::vector<std::string> LogEntries(std::string_view prefix) {
  std::vector<std::string> out;
  for (const std::string &entry : host::CallLog())
    if (entry.starts_with(prefix)) out.push_back(entry);
  return out;
}

std::vector<std::string> PlatformEvents() {
  std::vector<std::string> out;
  for (size_t i = 0, n = MPEventLogCount(); i < n; ++i) out.push_back(MPEventLogEntry(i));
  return out;
}

}  // namespace plugin_test
