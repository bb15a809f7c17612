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
  if (HOST_SLOT_LOAD(g_OSVersion) > 0x102F && carbon) {
    HOST_SLOT_STORE(ECFLocaleCopyCurrent,
                    reinterpret_cast<CFLocaleCopyCurrentProc>(
                        CFBundleGetFunctionPointerForName(carbon, CFSTR("CFLocaleCopyCurrent"))));
    HOST_SLOT_STORE(ECFLocaleGetValue,
                    reinterpret_cast<CFLocaleGetValueProc>(
                        CFBundleGetFunctionPointerForName(carbon, CFSTR("CFLocaleGetValue"))));
  } else {
    HOST_SLOT_STORE(ECFLocaleCopyCurrent, nullptr);
    HOST_SLOT_STORE(ECFLocaleGetValue, nullptr);
  }
}

void PluginEntry(void) {
  double hostVersion = REALGetRBVersion();

  // Read into a word of its own first: another thread may be in a method that reads it (the
  // same module loaded again by path runs this again).
  uint32_t version = 0;
  if (Gestalt(gestaltSystemVersion, reinterpret_cast<SInt32 *>(&version)) != noErr) version = 0;
  HOST_SLOT_STORE(g_OSVersion, version);
  if (version > 0x0FFF) LoadMacOSXSupport();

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
