// The frameworks folder and bundles over dlopen: binding a name reaches this very library.
#include <Carbon/Carbon.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform_test_support.h"

namespace {

class Bundles : public PlatformTest {};

TEST_F(Bundles, TheBuiltFrameworkBindsTheLocaleCallsOfThisLibrary) {
  EXPECT_STREQ(MPFrameworksFolder(), BUILT_FRAMEWORKS);
  FSRef ref;
  ASSERT_EQ(FSFindFolder(kOnAppropriateDisk, kFrameworksFolderType, true, &ref), noErr);
  CFURLRef base = CFURLCreateFromFSRef(nullptr, &ref);
  ASSERT_NE(base, nullptr);
  CFURLRef url = CFURLCreateCopyAppendingPathComponent(nullptr, base, CFSTR("Carbon.framework"), false);
  CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
  EXPECT_EQ(Utf8(path), std::string(BUILT_FRAMEWORKS) + "/Carbon.framework");
  CFBundleRef bundle = CFBundleCreate(nullptr, url);
  ASSERT_NE(bundle, nullptr);
  ASSERT_TRUE(CFBundleLoadExecutable(bundle));
  void *copy = CFBundleGetFunctionPointerForName(bundle, CFSTR("CFLocaleCopyCurrent"));
  void *get = CFBundleGetFunctionPointerForName(bundle, CFSTR("CFLocaleGetValue"));
  EXPECT_EQ(copy, reinterpret_cast<void *>(&CFLocaleCopyCurrent));
  EXPECT_EQ(get, reinterpret_cast<void *>(&CFLocaleGetValue));
  EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("NoSuchFunction")), nullptr);
  // The bound call sees the settings of this process.
  MPOverrideLocaleMetric(1, 1, 1);
  auto bound = reinterpret_cast<CFLocaleRef (*)(void)>(copy);
  CFLocaleRef l = bound();
  EXPECT_EQ(CFLocaleGetValue(l, kCFLocaleUsesMetricSystem), kCFBooleanTrue);
  for (CFTypeRef o : {static_cast<CFTypeRef>(l), static_cast<CFTypeRef>(bundle), static_cast<CFTypeRef>(path),
                      static_cast<CFTypeRef>(url), static_cast<CFTypeRef>(base)})
    CFRelease(o);
}

// A folder has one bundle while it lives: another create hands out that one, retained, however
// the folder is spelt, and its bound names stay valid until its last reference goes. Another
// folder has a bundle of its own, and once the last reference goes a create makes a new one.
TEST_F(Bundles, ACreateOfAFolderWhoseBundleLivesHandsItOutRetained) {
  auto urlOf = [](CFStringRef path) {
    return CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
  };
  CFURLRef url = urlOf(CFSTR(BUILT_FRAMEWORKS "/Carbon.framework"));
  CFURLRef spelt = urlOf(CFSTR(BUILT_FRAMEWORKS "/Carbon.framework//"));
  CFURLRef other = urlOf(CFSTR(PLATFORM_FIXTURES "/Frameworks/Empty.framework"));
  const long before = MPLiveObjectCount();
  CFBundleRef first = CFBundleCreate(nullptr, url);
  ASSERT_NE(first, nullptr);
  const CFIndex held = CFGetRetainCount(first);
  CFBundleRef second = CFBundleCreate(nullptr, url);
  CFBundleRef third = CFBundleCreate(nullptr, spelt);
  EXPECT_EQ(second, first);
  EXPECT_EQ(third, first);
  EXPECT_EQ(CFGetRetainCount(first), held + 2);
  CFBundleRef empty = CFBundleCreate(nullptr, other);
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(empty, first);
  EXPECT_EQ(CFGetRetainCount(empty), 1);
  EXPECT_EQ(MPLiveObjectCount() - before, held == 1 ? 2 : 1) << "one bundle per folder";

  auto gestalt = reinterpret_cast<OSErr (*)(OSType, SInt32 *)>(
      CFBundleGetFunctionPointerForName(first, CFSTR("Gestalt")));
  ASSERT_NE(gestalt, nullptr);
  CFRelease(first);
  CFRelease(second);
  // Released by two holders, it is still the third's, and its bound names stay valid.
  EXPECT_EQ(CFGetRetainCount(third), held);
  SInt32 v = 0;
  EXPECT_EQ(gestalt(gestaltSystemVersion, &v), noErr);
  EXPECT_EQ(CFBundleGetFunctionPointerForName(third, CFSTR("Gestalt")), reinterpret_cast<void *>(gestalt));
  CFRelease(third);

  CFRelease(empty);
  const long gone = MPLiveObjectCount();
  empty = CFBundleCreate(nullptr, other);
  EXPECT_EQ(MPLiveObjectCount(), gone + 1) << "the folder's bundle went with its last reference";
  EXPECT_EQ(CFGetRetainCount(empty), 1);
  CFRelease(empty);
  for (CFURLRef u : {url, spelt, other}) CFRelease(u);
}

// Threads that create and release one folder's bundle at once each get a live bundle whose
// names bind, whichever of them made it or gave up its last reference.
TEST_F(Bundles, ThreadsCreatingAndReleasingOneFoldersBundleEachGetALiveOne) {
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, CFSTR(BUILT_FRAMEWORKS "/Carbon.framework"),
                                               kCFURLPOSIXPathStyle, true);
  const long before = MPLiveObjectCount();
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        CFBundleRef b = CFBundleCreate(nullptr, url);
        if (!b || !CFBundleLoadExecutable(b) ||
            CFBundleGetFunctionPointerForName(b, CFSTR("Gestalt")) != reinterpret_cast<void *>(&Gestalt))
          ++failed;
        CFRelease(b);
      }
    });
  }
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(MPLiveObjectCount(), before);
  CFRelease(url);
}

TEST_F(Bundles, FailuresAlongThePath) {
  FSRef ref;
  EXPECT_EQ(FSFindFolder(kOnAppropriateDisk, 0x70726566, true, &ref), fnfErr);  // not the frameworks folder
  MPSetFrameworksFolder("/nonexistent/Frameworks");
  EXPECT_EQ(FSFindFolder(kOnAppropriateDisk, kFrameworksFolderType, true, &ref), fnfErr);

  // A folder without the framework: no bundle.
  MPSetFrameworksFolder(PLATFORM_FIXTURES);
  ASSERT_EQ(FSFindFolder(kOnAppropriateDisk, kFrameworksFolderType, true, &ref), noErr);
  CFURLRef base = CFURLCreateFromFSRef(nullptr, &ref);
  CFURLRef url = CFURLCreateCopyAppendingPathComponent(nullptr, base, CFSTR("Carbon.framework"), false);
  EXPECT_EQ(CFBundleCreate(nullptr, url), nullptr);
  CFRelease(url);
  CFRelease(base);

  // A framework folder whose executable is missing: created, but it will not load.
  MPSetFrameworksFolder(PLATFORM_FIXTURES "/Frameworks");
  ASSERT_EQ(FSFindFolder(kOnAppropriateDisk, kFrameworksFolderType, true, &ref), noErr);
  base = CFURLCreateFromFSRef(nullptr, &ref);
  url = CFURLCreateCopyAppendingPathComponent(nullptr, base, CFSTR("Empty.framework"), false);
  CFBundleRef bundle = CFBundleCreate(nullptr, url);
  ASSERT_NE(bundle, nullptr);
  EXPECT_FALSE(CFBundleLoadExecutable(bundle));
  EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("CFLocaleCopyCurrent")), nullptr);
  CFRelease(bundle);
  CFRelease(url);
  CFRelease(base);

  // A reference FSFindFolder never filled makes no URL.
  FSRef blank{};
  EXPECT_EQ(CFURLCreateFromFSRef(nullptr, &blank), nullptr);

  // Each creation along the way can fail by itself.
  MPSetFrameworksFolder(nullptr);
  ASSERT_EQ(FSFindFolder(kOnAppropriateDisk, kFrameworksFolderType, true, &ref), noErr);
  for (long n = 1; n <= 3; ++n) {
    MPFailCreationAt(n);
    CFURLRef b = CFURLCreateFromFSRef(nullptr, &ref);
    CFURLRef u =
        b ? CFURLCreateCopyAppendingPathComponent(nullptr, b, CFSTR("Carbon.framework"), false) : nullptr;
    CFBundleRef bu = u ? CFBundleCreate(nullptr, u) : nullptr;
    EXPECT_EQ(b != nullptr, n > 1);
    EXPECT_EQ(u != nullptr, n > 2);
    EXPECT_EQ(bu, nullptr);
    if (u) CFRelease(u);
    if (b) CFRelease(b);
  }
}

}  // namespace
