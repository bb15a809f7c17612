// Tests of the plug-in's inner functions, through the copy linked into this executable. The host
// runs its entry point first, so the string slots hold the host's entries.
#ifndef PLUGIN_TESTS_STATIC_PLUGIN_H
#define PLUGIN_TESTS_STATIC_PLUGIN_H

#include <CoreFoundation/CoreFoundation.h>

#include <string>

#include "Entry.h"
#include "plugin_test_support.h"

class StaticPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin_test::ResetWorld();
    std::string error;
    loaded = host::RunPluginMain(REALPluginMain, &error);
    ASSERT_TRUE(loaded) << error;
    guard.emplace();
  }
  void TearDown() override {
    loaded.reset();
    if (guard) guard->Check();
    guard.reset();
    DropCarbonBundle();
    plugin_test::ResetWorld();
  }
  // A host loads the plug-in once; this copy runs its entry point once per test, so each
  // test gives back the bundle that its run kept.
  static void DropCarbonBundle() {
    if (gCarbonBundle) CFRelease(gCarbonBundle);
    gCarbonBundle = nullptr;
  }
  std::unique_ptr<host::LoadedPlugin> loaded;
  std::optional<plugin_test::BalanceGuard> guard;
};

// A platform string from UTF-16 units, and the UTF-8 of one.
inline CFStringRef MakeString(const std::u16string &units) {
  return CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<const UniChar *>(units.data()),
                                      static_cast<CFIndex>(units.size()));
}
inline std::string Utf8Of(CFTypeRef s) {
  if (!s) return "<null>";
  char buffer[1024];
  if (!CFStringGetCString(static_cast<CFStringRef>(s), buffer, sizeof buffer, kCFStringEncodingUTF8))
    return "<?>";
  return buffer;
}

#endif
