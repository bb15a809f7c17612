// The host call layer: lookups cached once found, repeated while missing, and missing entries
// answered without a call.
#include <MacPlatform/Settings.h>
#include <host/test_facilities.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "HostCalls.h"
#include "static_plugin.h"

using plugin_test::DefaultsFile;
using plugin_test::LogEntries;
using plugin_test::PluginTest;

TEST_F(PluginTest, WrapperAsksAgainWhileMissingAndNeverAfterFound) {
  DefaultsFile defaults({{"NSDecimalSeparator", std::string(",")}});
  host::SetMissingEntries({"REALSetStringEncoding"});
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  host::EnableCallLog(true);

  for (int i = 0; i < 2; ++i) {
    host::Value v = plugin_test::Call(*p, "LocaleInfo", "DecimalPoint");
    EXPECT_EQ(host::Encoding(v.string), kREALEncodingNone) << "no encoding without the entry";
  }
  EXPECT_EQ(LogEntries("resolve "), std::vector<std::string>(2, "resolve REALSetStringEncoding missing"));

  host::SetMissingEntries({});
  host::ClearCallLog();
  for (int i = 0; i < 3; ++i) {
    host::Value v = plugin_test::Call(*p, "LocaleInfo", "DecimalPoint");
    EXPECT_EQ(host::Encoding(v.string), kREALEncodingUTF16);
  }
  EXPECT_EQ(LogEntries("resolve "), std::vector<std::string>{"resolve REALSetStringEncoding found"});
  EXPECT_EQ(LogEntries("call REALSetStringEncoding").size(), 3u);
}

TEST_F(PluginTest, HostWithoutStringEntriesGivesNilAndDoesNothing) {
  DefaultsFile defaults({{"NSWeekDayNameArray", std::vector<std::string>{"Sun", "Mon"}}});
  host::SetMissingEntries({"REALBuildString", "REALLockString", "REALUnlockString"});
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  EXPECT_TRUE(plugin_test::IsNil(plugin_test::Call(*p, "LocaleInfo", "DayName", host::Value::OfInteger(1))));
  EXPECT_TRUE(plugin_test::IsNil(plugin_test::Call(*p, "", "GetLabelString", host::Value::OfInteger(1))));
  EXPECT_TRUE(plugin_test::IsNil(plugin_test::Call(*p, "LocaleInfo", "DateSeparator")));
}

// Without the lock and unlock entries the strings cannot be given back, but every method still
// answers and nothing calls through a missing entry, the destructor included. What the host
// was never told to free stays with it, so this test keeps no balance.
TEST(HostWithoutLockAndUnlock, CurrencyMethodsStillAnswer) {
  plugin_test::ResetWorld();
  {
    plugin_test::LeaksExpected leaks;
    DefaultsFile defaults({{"NSCurrencySymbol", std::string("$")},
                           {"NSDecimalSeparator", std::string(".")},
                           {"NSThousandsSeparator", std::string(",")},
                           {"NSPositiveCurrencyFormatString", std::string("$#,##0.00")},
                           {"NSNegativeCurrencyFormatString", std::string("($#,##0.00)")}});
    host::SetMissingEntries({"REALLockString", "REALUnlockString"});
    std::unique_ptr<host::LoadedPlugin> p = plugin_test::LoadFreshPlugin();
    ASSERT_TRUE(p);
    auto format = [&](double amount) {
      return plugin_test::Text(
          plugin_test::Call(*p, "CurrencyFormatter", "Format", host::Value::OfDouble(amount)));
    };
    EXPECT_EQ(format(1234.5), "$1,234.50");
    EXPECT_EQ(format(-1234.5), "($1,234.50)");
    EXPECT_EQ(plugin_test::Text(plugin_test::Call(*p, "CurrencyFormatter", "CurrencySymbol")), "$");
    p.reset();
  }
  plugin_test::ResetWorld();
}

// A resolver of the test's own, for the wrappers of the copy linked in here.
namespace {

std::vector<std::string> gAsked;
std::map<std::string, void *> gAnswers;
std::vector<std::string> gCalled;
std::mutex gFakesLock;  // the threads test calls the fakes from many threads

void *TestResolver(const char *name) {
  std::lock_guard<std::mutex> guard(gFakesLock);
  gAsked.push_back(name);
  auto it = gAnswers.find(name);
  return it == gAnswers.end() ? nullptr : it->second;
}

int32_t FakeInStr(int32_t, REALstring, REALstring) {
  gCalled.push_back("InStr");
  return 7;
}
int32_t FakeLen(REALstring) {
  std::lock_guard<std::mutex> guard(gFakesLock);
  gCalled.push_back("Len");
  return 3;
}
void *FakeLoadGlobalMethod(const char *className, const char *declaration) {
  std::lock_guard<std::mutex> guard(gFakesLock);
  gCalled.push_back(std::string("load ") + (className ? className : "<null>") + " " + declaration);
  std::string d = declaration;
  if (d == "InStr(start as Integer, s as String, find as String) as Integer")
    return reinterpret_cast<void *>(FakeInStr);
  if (d == "Len(str as String) as Integer") return reinterpret_cast<void *>(FakeLen);
  return nullptr;
}

// The slots as a test found them. A slot once filled stays filled, so each test empties them
// all, to meet them as a first load does whatever ran before it, and puts them back after.
struct HostSlots {
#define HOST_SLOT_KEPT(RESULT, WRAPPER, PARAMETERS, ARGUMENTS, SLOT, SLOT_TYPE, LOOKUP, MISSING) \
  SLOT_TYPE SLOT = HOST_SLOT_LOAD(::SLOT);
  HOST_CALL_ENTRIES(HOST_SLOT_KEPT)
#undef HOST_SLOT_KEPT
  static void Empty() {
#define HOST_SLOT_EMPTIED(RESULT, WRAPPER, PARAMETERS, ARGUMENTS, SLOT, SLOT_TYPE, LOOKUP, MISSING) \
  HOST_SLOT_STORE(::SLOT, nullptr);
    HOST_CALL_ENTRIES(HOST_SLOT_EMPTIED)
#undef HOST_SLOT_EMPTIED
  }
  void Restore() const {
#define HOST_SLOT_RESTORED(RESULT, WRAPPER, PARAMETERS, ARGUMENTS, SLOT, SLOT_TYPE, LOOKUP, MISSING) \
  HOST_SLOT_STORE(::SLOT, SLOT);
    HOST_CALL_ENTRIES(HOST_SLOT_RESTORED)
#undef HOST_SLOT_RESTORED
  }
};

class OwnResolver : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = gResolver;
    gResolver = TestResolver;
    HostSlots::Empty();
    gAsked.clear();
    gAnswers.clear();
    gCalled.clear();
  }
  void TearDown() override {
    slots.Restore();
    gResolver = saved;
  }
  REALResolver saved = nullptr;
  HostSlots slots;  // as they were before SetUp
};

}  // namespace

// Both phases in one test: a slot once filled stays filled.
TEST_F(OwnResolver, GlobalFunctionsWithoutAndThenWithLoadGlobalMethod) {
  REALstring a = reinterpret_cast<REALstring>(0x10), b = reinterpret_cast<REALstring>(0x20);
  EXPECT_EQ(ELoadGlobalMethod(nullptr, "Len(str as String) as Integer"), nullptr);
  EXPECT_EQ(InStr(0, a, b), 0);
  EXPECT_EQ(Len(a), 0);
  EXPECT_EQ(Mid(a, 1, 2), nullptr);
  EXPECT_EQ(Right(a, 2), nullptr);
  EXPECT_EQ(EFormat(1.5, a), nullptr);
  EXPECT_EQ(gAsked, std::vector<std::string>(6, "REALLoadGlobalMethod"));
  EXPECT_TRUE(gCalled.empty());

  gAsked.clear();
  gAnswers["REALLoadGlobalMethod"] = reinterpret_cast<void *>(FakeLoadGlobalMethod);
  EXPECT_EQ(InStr(0, a, b), 7);
  EXPECT_EQ(InStr(0, a, b), 7);
  EXPECT_EQ(Len(a), 3);
  EXPECT_EQ(Len(a), 3);
  EXPECT_EQ(Mid(a, 1, 2), nullptr);  // this host has no Mid: asked again next time
  EXPECT_EQ(Mid(a, 1, 2), nullptr);
  EXPECT_EQ(gAsked, std::vector<std::string>{"REALLoadGlobalMethod"});
  EXPECT_EQ(gCalled, (std::vector<std::string>{
                         "load <null> InStr(start as Integer, s as String, find as String) as Integer",
                         "InStr",
                         "InStr",
                         "load <null> Len(str as String) as Integer",
                         "Len",
                         "Len",
                         "load <null> Mid(source as String, start as Integer, length as Integer) as String",
                         "load <null> Mid(source as String, start as Integer, length as Integer) as String",
                     }));
}

// Threads that meet the same empty slot at once: the entry, and the lookup entry it goes
// through, are each asked for once, and every call goes through what was found.
TEST_F(OwnResolver, ThreadsMeetingAnEmptySlotAskForTheEntryOnce) {
  gAnswers["REALLoadGlobalMethod"] = reinterpret_cast<void *>(FakeLoadGlobalMethod);
  REALstring a = reinterpret_cast<REALstring>(0x10);
  constexpr int kThreads = 8, kCalls = 100;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kCalls; ++i)
        if (Len(a) != 3) ++wrong;
    });
  }
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(gAsked, std::vector<std::string>{"REALLoadGlobalMethod"});
  ASSERT_EQ(gCalled.size(), size_t{kThreads * kCalls + 1});
  EXPECT_EQ(gCalled[0], "load <null> Len(str as String) as Integer");
  EXPECT_EQ(std::count(gCalled.begin(), gCalled.end(), "Len"), kThreads * kCalls);
}

TEST_F(OwnResolver, CompareWithoutItsEntryCallsNothingAndAnswersUnequal) {
  REALstring a = reinterpret_cast<REALstring>(0x10);
  EXPECT_NE(ECompare(a, a), 0);
  EXPECT_NE(ECompare(nullptr, nullptr), 0);
  EXPECT_EQ(EAdd(a, a), nullptr);
  EXPECT_EQ(gAsked,
            (std::vector<std::string>{"RuntimeStringCompare", "RuntimeStringCompare", "RuntimeAddString"}));
}

TEST_F(OwnResolver, ResolverIsAskedOnEveryCallOfHCallResolver) {
  gAnswers["X"] = reinterpret_cast<void *>(FakeLen);
  EXPECT_EQ(HCallResolver("X"), reinterpret_cast<void *>(FakeLen));
  EXPECT_EQ(HCallResolver("X"), reinterpret_cast<void *>(FakeLen));
  EXPECT_EQ(HCallResolver("Y"), nullptr);
  EXPECT_EQ(gAsked, (std::vector<std::string>{"X", "X", "Y"}));
}

TEST(ClassData, IsTheInstanceAddressPlusTheOffsetWord) {
  alignas(8) unsigned char instance[32];
  REALobject object = reinterpret_cast<REALobject>(instance);
  REALclassDefinition record{};
  for (uintptr_t offset : {0u, 8u, 24u}) {
    record.forSystemUse = offset;
    EXPECT_EQ(REALGetClassData(object, &record), instance + offset);
  }
}
