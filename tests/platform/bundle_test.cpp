// The frameworks folder and bundles over dlopen: binding a name reaches this very library.
#include <Carbon/Carbon.h>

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

TEST_F(Bundles, TwoBundlesOfOneFrameworkShareItsLoadedLibrary) {
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, CFSTR(BUILT_FRAMEWORKS "/Carbon.framework"),
                                               kCFURLPOSIXPathStyle, true);
  CFBundleRef first = CFBundleCreate(nullptr, url);
  CFBundleRef second = CFBundleCreate(nullptr, url);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(CFGetRetainCount(first), 1);
  EXPECT_EQ(CFBundleGetFunctionPointerForName(first, CFSTR("Gestalt")),
            CFBundleGetFunctionPointerForName(second, CFSTR("Gestalt")));
  CFRelease(first);
  // Releasing one bundle leaves the other's bound names valid.
  auto gestalt = reinterpret_cast<OSErr (*)(OSType, SInt32 *)>(
      CFBundleGetFunctionPointerForName(second, CFSTR("Gestalt")));
  SInt32 v = 0;
  EXPECT_EQ(gestalt(gestaltSystemVersion, &v), noErr);
  CFRelease(second);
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
