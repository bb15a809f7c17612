// The test facilities: call log, missing entries, allocation failure, ledger.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "host/detail/string_record.h"
#include "host_test_util.h"

namespace host_test {
namespace {

// Checks the switches and counters that the host offers to tests: the call log, entries made to
// look missing, a chosen string allocation that fails, the ledger of live strings, and the count
// of small blocks kept for reuse. These are reached through free functions and outlive a single
// test, so the fixture resets them on both sides. Tests that count strings take a baseline first
// and compare against it, as strings may already be alive.
class FacilitiesTest : public ::testing::Test {
 protected:
  void SetUp() override { host::ResetTestFacilities(); }
  void TearDown() override { host::ResetTestFacilities(); }
};

TEST_F(FacilitiesTest, CallLogRecordsLookupsAndCallsInOrder) {
  // Switched on before LoadPlugin, so that the lookups made while loading are recorded.
  host::EnableCallLog(true);
  std::string error;
  auto plugin = host::LoadPlugin(FIXTURE_PLUGIN_PATH, true, &error);
  ASSERT_NE(plugin, nullptr) << error;
  std::vector<std::string> expected = {
      "resolve RegisterPluginVersion found", "call RegisterPluginVersion",
      "resolve REALBuildString found",       "resolve RuntimeAddString found",
      "resolve REALLockString found",        "resolve REALUnlockString found",
      "resolve REALSetStringEncoding found", "resolve REALLoadGlobalMethod found",
      "call REALLoadGlobalMethod",           "resolve PluginRegisterMethod found",
  };
  // Only as many lines as are expected are compared, plus the last one below; the registrations
  // between them may change without breaking this test.
  std::vector<std::string> log(host::CallLog().begin(), host::CallLog().begin() + expected.size());
  EXPECT_EQ(log, expected);
  EXPECT_EQ(host::CallLog().back(), "call PluginRegisterClass");

  host::ClearCallLog();
  host::Value r;
  ASSERT_TRUE(plugin->Call("Counter", "Label", {}, &r, &error) == false);  // wrong count: nothing called
  EXPECT_TRUE(host::CallLog().empty());
  std::vector<host::Value> args;
  args.push_back(host::Value::OfUtf8("x"));
  ASSERT_TRUE(plugin->Call("Counter", "Label", args, &r, &error)) << error;
  // Two strings are made on the way, by REALBuildString and Format, and the two unlocks give them
  // back. The string from RuntimeAddString is the result and is not unlocked.
  EXPECT_EQ(host::CallLog(),
            (std::vector<std::string>{
                "call REALBuildString", "call Format(value as Double, format as String) as String",
                "call RuntimeAddString", "call REALUnlockString", "call REALUnlockString"}));
  // Cleared after switching off, so a line found below could only come from the Len call.
  host::EnableCallLog(false);
  host::ClearCallLog();
  Len()(nullptr);
  EXPECT_TRUE(host::CallLog().empty());
}

TEST_F(FacilitiesTest, MissingEntriesAnswerNull) {
  host::EnableCallLog(true);
  // One list covers both kinds of lookup: plain entry names asked of the Resolver, and full
  // declarations asked through Function.
  host::SetMissingEntries({"RuntimeAddString", "Len(str as String) as Integer"});
  EXPECT_EQ(host::Resolver()("RuntimeAddString"), nullptr);
  EXPECT_NE(host::Resolver()("REALBuildString"), nullptr);
  EXPECT_EQ(host::Resolver()("NoSuchEntry"), nullptr);
  EXPECT_EQ(Function<void *>("Len(str as String) as Integer"), nullptr);
  EXPECT_NE(Function<void *>("Right(s as String, Count as Integer) as String"), nullptr);
  std::vector<std::string> resolves;
  // Only the resolve lines matter here, and they keep the order of the lookups. A hidden entry and
  // one that does not exist are both logged as "missing".
  for (const std::string &line : host::CallLog())
    if (line.rfind("resolve ", 0) == 0) resolves.push_back(line);
  EXPECT_EQ(resolves[0], "resolve RuntimeAddString missing");
  EXPECT_EQ(resolves[1], "resolve REALBuildString found");
  EXPECT_EQ(resolves[2], "resolve NoSuchEntry missing");
  host::SetMissingEntries({});
  EXPECT_NE(host::Resolver()("RuntimeAddString"), nullptr);
}

TEST_F(FacilitiesTest, TheNthStringAllocationFails) {
  auto build = Entry<REALBuildStringProc>("REALBuildString");
  auto add = Entry<REALAddStringProc>("RuntimeAddString");
  host::StringRef a(host::NewUtf8String("abc"));
  // Each entry that makes a string counts one, whichever it is.
  const std::function<REALstring()> makers[] = {
      [&] { return build("x", 1); },        [&] { return add(a.Get(), a.Get()); },
      [&] { return Mid()(a.Get(), 1, 1); }, [&] { return Right()(a.Get(), 1); },
      [&] { return Format()(1, a.Get()); },
  };
  for (const auto &make : makers) {
    // The failed attempt counts too, so three tries raise the count by 3 although only two strings
    // are made.
    long before = host::StringAllocationCount();
    // Counting starts at this call and the failure happens once: the first string is made, the
    // second is null, the third is made again. The declarators below are initialised left to
    // right, which fixes that order.
    host::FailStringAllocationAt(2);
    host::StringRef first(make()), second(make()), third(make());
    EXPECT_NE(first.Get(), nullptr);
    EXPECT_EQ(second.Get(), nullptr);
    EXPECT_NE(third.Get(), nullptr);
    EXPECT_EQ(host::StringAllocationCount(), before + 3);
  }
  host::FailStringAllocationAt(1);
  Len()(a.Get());  // makes nothing, counts nothing
  EXPECT_EQ(build("y", 1), nullptr);
}

TEST_F(FacilitiesTest, LedgerFindsLeaksAndDoubleUnlocks) {
  auto unlock = Entry<REALUnlockStringProc>("REALUnlockString");
  // Made before StartLedger on purpose, to show below that its unlock is not counted.
  REALstring before = host::NewUtf8String("made before");
  host::StartLedger();
  EXPECT_TRUE(host::CheckLedger().Balanced());
  REALstring leaked = host::NewUtf8String("leaked");
  REALstring twice = host::NewUtf8String("twice");
  unlock(twice);
  unlock(twice);  // the record is kept aside, so this is seen and harmless
  // Locking a dead string goes into the same tally as unlocking one: the second unlock and this
  // lock make the 2 expected below.
  host::LockString(twice);
  host::LedgerReport r = host::CheckLedger();
  EXPECT_EQ(r.live, 1);
  EXPECT_EQ(r.liveTexts, std::vector<std::string>{"leaked"});
  EXPECT_EQ(r.unlocksOfDead, 2);
  EXPECT_FALSE(r.Balanced());
  unlock(leaked);
  unlock(before);  // made before the ledger: not its business
  // CheckLedger only reads: the 2 found earlier is still there, while unlocking the leaked string
  // has brought live down to 0.
  r = host::CheckLedger();
  EXPECT_EQ(r.live, 0);
  EXPECT_EQ(r.unlocksOfDead, 2);
  host::StopLedger();
}

TEST_F(FacilitiesTest, LiveStringCountFollowsEveryString) {
  long live = host::LiveStringCount();
  {
    // One string is a single byte and the other 100,000, so the count is checked for small and
    // large blocks alike. Both are released when the scope closes.
    host::StringRef a(host::NewUtf8String("a")), b(host::NewUtf8String(std::string(100000, 'b')));
    EXPECT_EQ(host::LiveStringCount(), live + 2);
  }
  EXPECT_EQ(host::LiveStringCount(), live);
}

// The smallest list keeps at most its limit of freed blocks and gives the rest back to malloc,
// before and after a ledger run (which keeps nothing and stocks blocks of its own), and on a
// thread that ends, whose blocks all go back; live strings are counted right throughout.
TEST_F(FacilitiesTest, TheSmallestListKeepsItsLimitAndNoMore) {
  using host::detail::kKeepPerClass;
  const long live = host::LiveStringCount();
  // Keeps all n strings alive together, so n separate blocks are in use before the first is freed.
  // Freeing each one at once could reuse a single block and never reach the limit.
  auto makeAndFree = [&](int n) {
    std::vector<REALstring> made;
    made.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) made.push_back(host::NewString("x", kREALEncodingASCII));
    EXPECT_EQ(host::LiveStringCount(), live + n);
    for (REALstring s : made) host::UnlockString(s);
    EXPECT_EQ(host::LiveStringCount(), live);
  };
  makeAndFree(kKeepPerClass + 100);
  EXPECT_EQ(host::SmallBlocksKept(), kKeepPerClass);
  makeAndFree(kKeepPerClass - 1);  // taken off the list and put back, all of them
  EXPECT_EQ(host::SmallBlocksKept(), kKeepPerClass);

  // The 10 strings are made and freed wholly inside the ledger run. The larger round after
  // StopLedger then shows that the list still fills to its limit and stops there.
  host::StartLedger();
  makeAndFree(10);
  host::StopLedger();
  makeAndFree(kKeepPerClass + 100);
  EXPECT_EQ(host::SmallBlocksKept(), kKeepPerClass);

  // The new thread fills a list of its own while this thread's stays full, hence twice the limit
  // inside it. Joining before the next check matters, because those blocks go back only when the
  // thread ends.
  std::thread([&] {
    makeAndFree(kKeepPerClass + 100);
    EXPECT_EQ(host::SmallBlocksKept(), 2 * kKeepPerClass);
  }).join();
  EXPECT_EQ(host::SmallBlocksKept(), kKeepPerClass);
  EXPECT_EQ(host::LiveStringCount(), live);
}

}  // namespace
}  // namespace host_test
