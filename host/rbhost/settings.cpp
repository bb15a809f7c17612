#include "settings.h"

#ifdef RBHOST_HAVE_PLATFORM
#include <MacPlatform/Settings.h>
#endif

namespace rbhost {

bool ApplySystemSettings(const SystemSettings &s, std::string *error) {
#ifdef RBHOST_HAVE_PLATFORM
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
