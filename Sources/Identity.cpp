// LocaleInfo: the computer's name, the user's name and the system time zone's name.
#include "Identity.h"

#include <Carbon/Carbon.h>

#include "HostCalls.h"
#include "TextBridge.h"

static uint32_t ReadSystemVersion(void) {
  SInt32 version = 0;  // stays 0 when Gestalt writes nothing
  Gestalt(gestaltSystemVersion, &version);
  return static_cast<uint32_t>(version);
}

// The value under key, when dict is a dictionary; null otherwise.
static CFTypeRef LookUp(CFTypeRef dict, CFStringRef key) {
  if (!dict || CFGetTypeID(dict) != CFDictionaryGetTypeID()) return nullptr;
  return CFDictionaryGetValue(static_cast<CFDictionaryRef>(dict), key);
}

CFStringRef ReadMachineNameFromFile(void) {
  CFURLRef url = CFURLCreateWithFileSystemPath(
      kCFAllocatorDefault, CFSTR("/var/db/SystemConfiguration/preferences.xml"), kCFURLPOSIXPathStyle, false);
  if (!url) return nullptr;
  CFDataRef data = nullptr;
  if (!CFURLCreateDataAndPropertiesFromResource(kCFAllocatorDefault, url, &data, nullptr, nullptr, nullptr) ||
      !data) {
    CFRelease(url);
    return nullptr;
  }
  CFPropertyListRef plist =
      CFPropertyListCreateFromXMLData(kCFAllocatorSystemDefault, data, kCFPropertyListImmutable, nullptr);
  if (!plist) {
    CFRelease(data);
    CFRelease(url);
    return nullptr;
  }

  CFTypeRef name = LookUp(LookUp(LookUp(plist, CFSTR("System")), CFSTR("System")), CFSTR("ComputerName"));
  if (name && CFGetTypeID(name) != CFStringGetTypeID()) name = nullptr;
  if (name) CFRetain(name);

  CFRelease(plist);
  CFRelease(data);
  CFRelease(url);
  return static_cast<CFStringRef>(name);
}

static REALstring ClassicComputerName(void) {
  Handle resource = GetResource(kComputerNameResType, kComputerNameResID);
  if (!resource) return nullptr;
  REALstring result = nullptr;
  HLock(resource);
  const unsigned char *text = reinterpret_cast<const unsigned char *>(*resource);
  if (text) result = BuildString(reinterpret_cast<const char *>(text + 1), text[0]);
  HUnlock(resource);
  ReleaseResource(resource);
  return result;
}

REALstring GetComputerNamefunc(REALobject) {
  uint32_t version = ReadSystemVersion();
  if (version <= 0x0FFF) return ClassicComputerName();

  CFStringRef name = version <= 0x100F ? ReadMachineNameFromFile() : CSCopyMachineName();
  REALstring result = CFStringToREALString(name);
  if (name) CFRelease(name);
  return result;
}

REALstring GetUserNamefunc(REALobject, uint8_t useShortName) {
  // The name is a copy of our own on every system version, so no version test is needed.
  CFStringRef name = CSCopyUserName(useShortName);
  REALstring result = CFStringToREALString(name);
  if (name) CFRelease(name);
  return result;
}

REALstring GetTimeZoneNamefunc(REALobject) {
  CFTimeZoneRef zone = CFTimeZoneCopySystem();
  if (!zone) return nullptr;
  // The name belongs to the zone: converted, never released.
  REALstring result = CFStringToREALString(CFTimeZoneGetName(zone));
  CFRelease(zone);
  return result;
}
