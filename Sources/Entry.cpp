// The load path: the host calls REALPluginMain once; everything here runs then and never again.
#include "Entry.h"

#include <Carbon/Carbon.h>

#include "CurrencyFormatter/CurrencyFormatterClass.h"
#include "HostCalls.h"
#include "Registration.h"

uint32_t g_OSVersion;
CFBundleRef gCarbonBundle;
CFLocaleCopyCurrentProc ECFLocaleCopyCurrent;
CFLocaleGetValueProc ECFLocaleGetValue;

// The procedure-information word of a routine with one four-byte argument and no result.
extern "C" __attribute__((visibility("default"), used)) const uint32_t __procinfo = 0xC5;

static const OSStatus kCFErrorStatus = -4960;

int32_t LoadFrameworkBundle(CFStringRef frameworkName, CFBundleRef *bundle) {
  CFURLRef baseURL = nullptr;
  CFURLRef bundleURL = nullptr;
  FSRef frameworksFolder;
  *bundle = nullptr;

  OSStatus status = FSFindFolder(kOnAppropriateDisk, kFrameworksFolderType, true, &frameworksFolder);
  if (status == noErr) {
    baseURL = CFURLCreateFromFSRef(kCFAllocatorSystemDefault, &frameworksFolder);
    if (!baseURL) status = kCFErrorStatus;
  }
  if (status == noErr) {
    bundleURL =
        CFURLCreateCopyAppendingPathComponent(kCFAllocatorSystemDefault, baseURL, frameworkName, false);
    if (!bundleURL) status = kCFErrorStatus;
  }
  if (status == noErr) {
    *bundle = CFBundleCreate(kCFAllocatorSystemDefault, bundleURL);
    if (!*bundle) status = kCFErrorStatus;
  }
  if (status == noErr) {
    if (!CFBundleLoadExecutable(*bundle)) status = kCFErrorStatus;
  }
  if (status != noErr && *bundle) {
    CFRelease(*bundle);
    *bundle = nullptr;
  }
  if (bundleURL) CFRelease(bundleURL);
  if (baseURL) CFRelease(baseURL);
  return status;
}

// The bundle is kept for good, in a slot of its own: the two bound addresses live in it.
void LoadMacOSXSupport(void) {
  CFBundleRef carbon = nullptr;
  LoadFrameworkBundle(CFSTR("Carbon.framework"), &carbon);
  gCarbonBundle = carbon;
  if (g_OSVersion > 0x102F && carbon) {
    ECFLocaleCopyCurrent = reinterpret_cast<CFLocaleCopyCurrentProc>(
        CFBundleGetFunctionPointerForName(carbon, CFSTR("CFLocaleCopyCurrent")));
    ECFLocaleGetValue = reinterpret_cast<CFLocaleGetValueProc>(
        CFBundleGetFunctionPointerForName(carbon, CFSTR("CFLocaleGetValue")));
  } else {
    ECFLocaleCopyCurrent = nullptr;
    ECFLocaleGetValue = nullptr;
  }
}

void PluginEntry(void) {
  double hostVersion = REALGetRBVersion();

  if (Gestalt(gestaltSystemVersion, reinterpret_cast<SInt32 *>(&g_OSVersion)) != noErr) g_OSVersion = 0;
  if (g_OSVersion > 0x0FFF) LoadMacOSXSupport();

  HOST_SLOT_STORE(EBuildString, reinterpret_cast<REALBuildStringProc>(HCallResolver("REALBuildString")));
  HOST_SLOT_STORE(EUnlockString, reinterpret_cast<REALUnlockStringProc>(HCallResolver("REALUnlockString")));
  HOST_SLOT_STORE(ELockString, reinterpret_cast<REALLockStringProc>(HCallResolver("REALLockString")));

  REALRegisterMethod(&GetLabelStringdefn);
  REALRegisterMethod(&GetLabelColordefn);
  REALRegisterMethod(&GetSystemEncodingdefn);

  // Classes need a host of 5.5 or later.
  if (hostVersion < 5.5) return;
  REALRegisterClass(&LocaleInfoClass);
  REALRegisterClass(&CurrencyFormater);
}

// Static initialisation has already run when the loader hands over, so there is no start-up
// routine to call first.
extern "C" __attribute__((visibility("default"))) void REALPluginMain(REALResolver resolver) {
  HOST_SLOT_STORE(gResolver, resolver);
  gResolverPPC = HCallResolver("ResolverPPC");
  REALRegisterPluginVersionProc registerVersion =
      reinterpret_cast<REALRegisterPluginVersionProc>(HCallResolver("RegisterPluginVersion"));
  if (registerVersion) registerVersion(6);
  PluginEntry();
}
