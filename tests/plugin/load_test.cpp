// The load path: lookups in order, the host-version gate, the system-version thresholds and
// the Carbon framework bundle.
#include <Carbon/Carbon.h>
#include <MacPlatform/Settings.h>
#include <host/test_facilities.h>

#include <algorithm>
#include <filesystem>

#include "CurrencyFormatter/CurrencyFormatterClass.h"
#include "Registration.h"
#include "static_plugin.h"
#include "test_files.h"

// Checks what the plug-in does while it loads: which host entries it looks up and calls, what it
// registers, and how the system version word steers its Carbon bundle and locale slots. PluginTest
// cases load a module with Load() and read the host's call log and registrations. StaticPluginTest
// cases run the entry point of the copy linked into this executable, so they can also look at its
// globals. Host and platform settings take effect at load, so each must be made before the load it
// is meant for. Loops over several cases call ResetWorld at the top of each turn, so that no
// setting carries over.
extern "C" const uint32_t __procinfo;

using plugin_test::LogEntries;
using plugin_test::PluginTest;

namespace {

// The whole list is compared, so order and repeats both count. PluginRegisterMethod is called
// three times in a load yet appears once here, because an entry that was found is not looked up
// again. The list has seven lines without classes and eight with them.
std::vector<std::string> ExpectedLoadLookups(bool withClasses) {
  std::vector<std::string> expected = {
      "resolve ResolverPPC found",          "resolve RegisterPluginVersion found",
      "resolve REALGetRBVersion found",     "resolve REALBuildString found",
      "resolve REALUnlockString found",     "resolve REALLockString found",
      "resolve PluginRegisterMethod found",
  };
  if (withClasses) expected.push_back("resolve PluginRegisterClass found");
  return expected;
}

// Keeps registration order, so comparing the result with a list checks the order as well as the
// text.
std::vector<std::string> Names(const std::vector<host::RegisteredMethod> &methods) {
  std::vector<std::string> out;
  out.reserve(methods.size());
  for (const host::RegisteredMethod &m : methods) out.push_back(m.declaration.text);
  return out;
}

// Compared character for character and in order, so a changed space, parameter name or position
// fails the load test.
const std::vector<std::string> kGlobalDeclarations = {
    "GetLabelString(labelNumber as Integer) as String",
    "GetLabelColor(labelNumber as Integer) as Color",
    "GetSystemEncoding as Integer",
};

}  // namespace

// Each turn is a complete load and unload under another host version, and the test follows
// lookups, calls and registrations through the same run.
TEST_F(PluginTest, LoadLooksUpAndRegistersInOrder) {
  struct Case {
    double hostVersion;
    bool classes;
  };
  // 5.5 and 5.4 sit on either side of the class gate, and 6.0 shows that the gate is a minimum
  // rather than an exact match.
  for (Case c : {Case{5.5, true}, Case{5.4, false}, Case{6.0, true}}) {
    SCOPED_TRACE(c.hostVersion);
    plugin_test::ResetWorld();
    host::SetHostVersion(c.hostVersion);
    host::EnableCallLog(true);
    host::LoadedPlugin *p = Load();
    ASSERT_TRUE(p);
    // For 5.4 the class entry must not even be looked up, so the gate has to come before the
    // lookup and not just before the call.
    EXPECT_EQ(LogEntries("resolve "), ExpectedLoadLookups(c.classes));
    EXPECT_EQ(p->PluginVersion(), 6);

    std::vector<std::string> calls = LogEntries("call ");
    std::vector<std::string> expectedCalls = {"call RegisterPluginVersion", "call REALGetRBVersion",
                                              "call PluginRegisterMethod", "call PluginRegisterMethod",
                                              "call PluginRegisterMethod"};
    // Adds one call for each of the two classes, after the three method registrations: seven calls
    // in all, against five on an older host.
    if (c.classes) expectedCalls.insert(expectedCalls.end(), 2, "call PluginRegisterClass");
    EXPECT_EQ(calls, expectedCalls);

    EXPECT_EQ(Names(p->Globals()), kGlobalDeclarations);
    // An ASSERT, because the lines below index both elements and must not run on a shorter list.
    ASSERT_EQ(p->Classes().size(), c.classes ? 2u : 0u);
    if (c.classes) {
      EXPECT_EQ(p->Classes()[0].name, "LocaleInfo");
      EXPECT_EQ(p->Classes()[1].name, "CurrencyFormatter");
    }
    // The module goes first and the balance is checked after it, as in a teardown. Dropping the
    // guard too lets the next turn's Load begin with neither in place.
    plugin.reset();
    guard->Check();
    guard.reset();
  }
}

// With no way to ask for the version, the plug-in behaves as on a host that is too old for
// classes. The three global methods do not depend on the gate.
TEST_F(PluginTest, HostWithoutVersionEntryGetsOnlyTheGlobalMethods) {
  host::SetMissingEntries({"REALGetRBVersion"});
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Globals().size(), 3u);
  EXPECT_TRUE(p->Classes().empty());
}

// Reporting the plug-in's own version is optional: a missing entry means no call, and the host's
// record stays at 0. The class gate uses REALGetRBVersion instead, so both classes still arrive.
TEST_F(PluginTest, HostWithoutPluginVersionEntryStillLoadsEverything) {
  host::SetMissingEntries({"RegisterPluginVersion"});
  host::EnableCallLog(true);
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  EXPECT_TRUE(LogEntries("call RegisterPluginVersion").empty());
  EXPECT_EQ(p->PluginVersion(), 0);
  EXPECT_EQ(p->Globals().size(), 3u);
  EXPECT_EQ(p->Classes().size(), 2u);
}

// A failed lookup is not remembered, unlike a successful one: three global methods give three
// "missing" lines. Classes register through an entry of their own and are not affected.
TEST_F(PluginTest, MissingRegisterMethodIsAskedForAtEachRegistration) {
  host::SetMissingEntries({"PluginRegisterMethod"});
  host::EnableCallLog(true);
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  std::vector<std::string> asked;
  for (const std::string &e : LogEntries("resolve PluginRegisterMethod")) asked.push_back(e);
  EXPECT_EQ(asked, std::vector<std::string>(3, "resolve PluginRegisterMethod missing"));
  EXPECT_TRUE(p->Globals().empty());
  EXPECT_EQ(p->Classes().size(), 2u);
}

// The declarations are compared as exact text. Some carry empty parentheses, as in "ComputerName()
// as String", and others none, as in "LocationGMTDelta as Integer", so the two forms are not
// interchangeable here.
TEST_F(PluginTest, LocaleInfoRegistersItsSeventeenMethodsInOrder) {
  host::LoadedPlugin *p = Load();
  ASSERT_TRUE(p);
  const host::RegisteredClass *info = p->FindClass("LocaleInfo");
  ASSERT_TRUE(info);
  EXPECT_EQ(Names(info->methods), (std::vector<std::string>{
                                      "ComputerName() as String",
                                      "UserName(useShortName as Boolean) as String",
                                      "LocationGMTDelta as Integer",
                                      "LocationDlsFlag as Boolean",
                                      "LocationLatitude as Double",
                                      "LocationLongitude as Double",
                                      "IsMetric as Boolean",
                                      "DayName(dayNumber as Integer) as String",
                                      "DayNameAbbrev(dayNumber as Integer) as String",
                                      "MonthName(monthNumber as Integer) as String",
                                      "MonthNameAbbrev(monthNumber as Integer) as String",
                                      "DateSeparator() as String",
                                      "DecimalPoint() as String",
                                      "ThousandsSeparator() as String",
                                      "TimeZoneName() as String",
                                      "AMDesignator() as String",
                                      "PMDesignator() as String",
                                  }));
}

// Reads the static records of the linked copy directly, so no load is needed. The counts must
// agree with the method tables: 17 here is the length of the list in the test above.
TEST(ClassRecords, FixedWords) {
  EXPECT_EQ(LocaleInfoClass.version, 6u);
  EXPECT_STREQ(LocaleInfoClass.name, "LocaleInfo");
  EXPECT_EQ(LocaleInfoClass.dataSize, 4u);
  EXPECT_EQ(LocaleInfoClass.constructor, nullptr);
  EXPECT_EQ(LocaleInfoClass.destructor, nullptr);
  EXPECT_EQ(LocaleInfoClass.methodCount, 17u);
  EXPECT_EQ(LocaleInfoClass.superName, nullptr);
  EXPECT_EQ(LocaleInfoClass.properties, nullptr);
  for (void *word : LocaleInfoClass.reserved) EXPECT_EQ(word, nullptr);
  for (const REALmethodDefinition *d : {&GetLabelStringdefn, &GetLabelColordefn, &GetSystemEncodingdefn})
    EXPECT_EQ(d->setterFunction, nullptr);
  // The variable and the class name it holds are spelled differently. The host sees the string,
  // and that is what FindClass and the load test compare.
  EXPECT_STREQ(CurrencyFormater.name, "CurrencyFormatter");
  EXPECT_EQ(CurrencyFormater.version, 6u);
  EXPECT_EQ(CurrencyFormater.methodCount, 12u);
}

// The locale slots follow the version word; the bundle is made only from 0x1000 on.
class SystemVersionTest : public StaticPluginTest {
 protected:
  // Left empty so that the base fixture does not run the entry point before a case has set its
  // version word and frameworks folder.
  void SetUp() override {}  // each case runs the entry point itself
  // Replaces the base teardown completely. No balance guard is made in this fixture, so there is
  // none to check, only the kept bundle to release and the settings to reset.
  void TearDown() override {
    DropCarbonBundle();
    plugin_test::ResetWorld();
  }
  // Plants the address 1 in both slots before the entry point runs. Afterwards a slot still
  // holding 1 was not written, null was written as a failed lookup, and anything else was bound.
  // Starting from null would make the first two look alike.
  void RunEntry() {
    ECFLocaleCopyCurrent = reinterpret_cast<CFLocaleCopyCurrentProc>(1);  // prove they are written
    ECFLocaleGetValue = reinterpret_cast<CFLocaleGetValueProc>(1);
    std::string error;
    loaded = host::RunPluginMain(REALPluginMain, &error);
    ASSERT_TRUE(loaded) << error;
  }
};

// Every row runs the entry point afresh, then checks the stored version word, the bundle, the live
// object count and both locale slots together.
TEST_F(SystemVersionTest, LocaleSlotsAndFrameworkByVersionWord) {
  enum Slots { kUntouched, kNull, kBound };
  struct Case {
    uint32_t word;
    bool gestaltFails;
    bool frameworkFound;
    bool bundleMade;
    Slots slots;
  };
  // The rows stand on the edges of two thresholds. 0x0FFF makes no bundle and 0x1000 does; 0x102F
  // gives null slots and 0x1030 bound ones. Without the framework even 0x1030 ends with null
  // slots, which differs from untouched: the slots are still written. The row with 0x1058 and a
  // failed Gestalt behaves like a version below 0x1000.
  const Case cases[] = {
      {0x0FFF, false, true, false, kUntouched}, {0x1058, true, true, false, kUntouched},
      {0x1000, false, true, true, kNull},       {0x102F, false, true, true, kNull},
      {0x1030, false, true, true, kBound},      {0x1058, false, true, true, kBound},
      {0x1030, false, false, false, kNull},     {0x1000, false, false, false, kNull},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word << " gestaltFails " << c.gestaltFails << " found "
                                    << c.frameworkFound);
    plugin_test::ResetWorld();
    MPSetSystemVersion(c.word);
    MPSetGestaltFails(c.gestaltFails);
    // The built framework in a folder of the case's own: a folder has one bundle while it lives,
    // and an earlier load in this process may keep the built folder's for good.
    const test_files::TempFolder frameworks;
    std::filesystem::create_directory_symlink(std::string(MPFrameworksFolder()) + "/Carbon.framework",
                                              frameworks.Path() + "/Carbon.framework");
    MPSetFrameworksFolder(c.frameworkFound ? frameworks.Path().c_str() : "/nonexistent/Frameworks");
    // Releases the previous row's bundle before the count is taken, so that the difference below
    // belongs to this row alone.
    DropCarbonBundle();
    long before = MPLiveObjectCount();
    RunEntry();
    // A failed Gestalt leaves the stored word at 0, which is below 0x1000, and so explains why
    // that row makes no bundle.
    EXPECT_EQ(g_OSVersion, c.gestaltFails ? 0u : c.word);
    // The bundle is kept for good; nothing else made at load outlives it.
    EXPECT_EQ(MPLiveObjectCount() - before, c.bundleMade ? 1 : 0);
    EXPECT_EQ(gCarbonBundle != nullptr, c.bundleMade);
    switch (c.slots) {
      case kUntouched:
        EXPECT_EQ(ECFLocaleCopyCurrent, reinterpret_cast<CFLocaleCopyCurrentProc>(1));
        EXPECT_EQ(ECFLocaleGetValue, reinterpret_cast<CFLocaleGetValueProc>(1));
        break;
      case kNull:
        EXPECT_EQ(ECFLocaleCopyCurrent, nullptr);
        EXPECT_EQ(ECFLocaleGetValue, nullptr);
        break;
      case kBound:
        EXPECT_NE(ECFLocaleCopyCurrent, nullptr);
        EXPECT_NE(ECFLocaleGetValue, nullptr);
        break;
    }
    loaded.reset();
  }
  // The slots are globals of the linked copy and outlive the fixture, so a planted 1 must not be
  // left for a later test to call through.
  ECFLocaleCopyCurrent = nullptr;
  ECFLocaleGetValue = nullptr;
}

// Tells three stages of failure apart by what has to be released: nothing was made, two URLs were
// made, or two URLs and a bundle were made. The status alone cannot separate the last two, as both
// give -4960.
TEST_F(StaticPluginTest, FrameworkBundleNotFoundLeavesNoBundleAndFreesItsURLs) {
  test_files::TempFolder empty, broken;
  // Plain text where the framework's executable belongs: a bundle can be created from the folder,
  // but its code cannot be loaded.
  broken.Write("Carbon.framework/Carbon", "not a library");
  struct Case {
    const char *what;
    std::string folder;
    int32_t status;
    size_t urlReleases;
    size_t bundleReleases;
  };
  const Case cases[] = {
      {"no frameworks folder", "/nonexistent/Frameworks", fnfErr, 0, 0},
      {"no Carbon.framework in it", empty.Path(), -4960, 2, 0},
      {"an executable that does not load", broken.Path(), -4960, 2, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MPSetFrameworksFolder(c.folder.c_str());
    MPEventLogEnable(1);
    MPEventLogClear();
    // A non-null start value shows that the function itself sets the result to null on failure,
    // rather than leaving the caller's variable alone.
    CFBundleRef bundle = reinterpret_cast<CFBundleRef>(1);
    EXPECT_EQ(LoadFrameworkBundle(CFSTR("Carbon.framework"), &bundle), c.status);
    EXPECT_EQ(bundle, nullptr);
    std::vector<std::string> events = plugin_test::PlatformEvents();
    // std::count returns a signed number, so it is cast to match the unsigned expected count.
    EXPECT_EQ(static_cast<size_t>(std::count(events.begin(), events.end(), "CFRelease CFURL")),
              c.urlReleases);
    EXPECT_EQ(static_cast<size_t>(std::count(events.begin(), events.end(), "CFRelease CFBundle")),
              c.bundleReleases);
  }
}

// Finding a function by name shows that the bundle is usable, and the unknown name shows that the
// lookup does not answer for just anything. The caller owns the bundle, hence the CFRelease at the
// end.
TEST_F(StaticPluginTest, FrameworkBundleFoundIsLoadedAndOwnedByTheCaller) {
  CFBundleRef bundle = nullptr;
  EXPECT_EQ(LoadFrameworkBundle(CFSTR("Carbon.framework"), &bundle), 0);
  ASSERT_NE(bundle, nullptr);
  EXPECT_NE(CFBundleGetFunctionPointerForName(bundle, CFSTR("CFLocaleCopyCurrent")), nullptr);
  EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("NoSuchFunction")), nullptr);
  CFRelease(bundle);
}

// Each load of a module copy makes the framework's bundle and keeps it for good. The folder has
// one bundle while it lives, so the loads after the first leave no object behind.
TEST(ModuleCopies, LoadsAfterTheFirstLeaveTheLiveObjectCountFlat) {
  plugin_test::ResetWorld();
  // This first load creates the lasting bundle, so the baseline is taken only after it.
  ASSERT_TRUE(plugin_test::LoadFreshPlugin());
  const long live = MPLiveObjectCount();
  MPEventLogEnable(1);
  MPEventLogClear();
  constexpr int kLoads = 20;
  for (int i = 0; i < kLoads; ++i) ASSERT_TRUE(plugin_test::LoadFreshPlugin());
  const std::vector<std::string> events = plugin_test::PlatformEvents();
  // Needed beside the flat object count: twenty create calls prove that each load did ask for the
  // bundle, so the count is not flat merely because the loads skipped that step.
  EXPECT_EQ(std::count(events.begin(), events.end(), "CFBundleCreate"), kLoads);
  EXPECT_EQ(MPLiveObjectCount(), live);
  plugin_test::ResetWorld();
}

// The symbol is reached through the extern "C" declaration at the top, so this test links only
// while the constant keeps external linkage and its unmangled name.
TEST(ProcInfo, HoldsTheMixedModeWord) {
  EXPECT_EQ(__procinfo, 0xC5u);
}
