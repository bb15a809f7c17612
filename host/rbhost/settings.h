// The simulated system's settings, applied before the plug-in loads. Without the platform
// library in the build they are refused with a message.
#ifndef RBHOST_SETTINGS_H
#define RBHOST_SETTINGS_H

#include <cstdint>
#include <string>

namespace rbhost {

struct SystemSettings {
  bool systemVersionSet = false;
  uint32_t systemVersion = 0;
  std::string defaultsFile;
  bool defaultsOnly = false;
  std::string systemRoot;
};

// false and a one-line reason when a setting cannot be applied.
bool ApplySystemSettings(const SystemSettings &s, std::string *error);

}  // namespace rbhost

#endif
