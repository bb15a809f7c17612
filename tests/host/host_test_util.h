// Reaching the host's entries and functions the way a plug-in does: by name through the resolver.
#ifndef HOST_TEST_UTIL_H
#define HOST_TEST_UTIL_H

#include <gtest/gtest.h>
#include <host/plugin.h>
#include <host/strings.h>
#include <host/test_facilities.h>

#include <memory>
#include <string>
#include <string_view>

namespace host_test {

// Every test of a fixture derived from this one starts with the facilities reset and ends with
// every string it made given up exactly once.
class LedgerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::ResetTestFacilities();
    host::StartLedger();
  }
  void TearDown() override {
    host::LedgerReport r = host::CheckLedger();
    EXPECT_TRUE(r.Balanced()) << r.live << " live, " << r.unlocksOfDead << " unlocks of dead";
    host::StopLedger();
  }
};

// The same with the ledger on or off as the parameter says; either way every string made is
// given up by the end.
class LedgerOnOrOffTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    host::ResetTestFacilities();
    live_ = host::LiveStringCount();
    if (GetParam()) host::StartLedger();
  }
  void TearDown() override {
    if (GetParam()) {
      host::LedgerReport r = host::CheckLedger();
      EXPECT_TRUE(r.Balanced()) << r.live << " live, " << r.unlocksOfDead << " unlocks of dead";
      host::StopLedger();
    }
    EXPECT_EQ(host::LiveStringCount(), live_);
  }
  long live_ = 0;
};

// The fixture plug-in loaded afresh for each test, whose strings must all be given up by its end.
class FixturePluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::ResetTestFacilities();
    host::SetHostVersion(5.5);
    std::string error;
    plugin = host::LoadPlugin(FIXTURE_PLUGIN_PATH, true, &error);
    ASSERT_NE(plugin, nullptr) << error;
    host::StartLedger();
  }
  void TearDown() override {
    plugin.reset();
    host::LedgerReport r = host::CheckLedger();
    EXPECT_TRUE(r.Balanced()) << r.live << " live (" << (r.liveTexts.empty() ? "" : r.liveTexts[0]) << "), "
                              << r.unlocksOfDead << " unlocks of dead";
    host::StopLedger();
    host::ResetTestFacilities();
  }
  std::unique_ptr<host::LoadedPlugin> plugin;
};

template <typename T>
T Entry(const char *name) {
  return reinterpret_cast<T>(host::Resolver()(name));
}
template <typename T>
T Function(const char *declaration) {
  auto load = Entry<REALLoadGlobalMethodProc>("REALLoadGlobalMethod");
  return reinterpret_cast<T>(load(nullptr, declaration));
}
inline REALInStrProc InStr() {
  return Function<REALInStrProc>("InStr(start as Integer, s as String, find as String) as Integer");
}
inline REALLenProc Len() {
  return Function<REALLenProc>("Len(str as String) as Integer");
}
inline REALMidProc Mid() {
  return Function<REALMidProc>("Mid(source as String, start as Integer, length as Integer) as String");
}
inline REALRightProc Right() {
  return Function<REALRightProc>("Right(s as String, Count as Integer) as String");
}
inline REALFormatProc Format() {
  return Function<REALFormatProc>("Format(value as Double, format as String) as String");
}

// Text in a given encoding, from UTF-8.
REALstring Make(std::string_view utf8, uint32_t encoding);
std::string Utf16Bytes(std::u16string_view units);

}  // namespace host_test

#endif
