#include "settings.h"

#ifdef RBHOST_HAVE_PLATFORM
#include <MacPlatform/Settings.h>

#include <cstdio>
#endif

namespace rbhost {

#ifdef RBHOST_HAVE_PLATFORM
namespace {
void PrintWarning(const char *message, void * /*context*/) {
  (void)std::fprintf(stderr, "rbhost: %s\n", message);
}
}  // namespace
#endif

bool ApplySystemSettings(const SystemSettings &s, std::string *error) {
#ifdef RBHOST_HAVE_PLATFORM
  MPSetWarningHandler(PrintWarning, nullptr);
  if (s.systemVersionSet) MPSetSystemVersion(s.systemVersion);
  if (!s.defaultsFile.empty() || s.defaultsOnly)
    MPSetDefaultsFile(s.defaultsFile.empty() ? nullptr : s.defaultsFile.c_str(), s.defaultsOnly ? 1 : 0);
  if (!s.systemRoot.empty()) MPSetSystemRoot(s.systemRoot.c_str());
  (void)error;
  return true;
#else
  if (s.systemVersionSet || !s.defaultsFile.empty() || s.defaultsOnly || !s.systemRoot.empty()) {
    *error = "this rbhost was built without the platform library: system settings are not available";
    return false;
  }
  return true;
#endif
}

}  // namespace rbhost
