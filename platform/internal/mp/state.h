// The simulated system's settings, shared by the platform's units.
#ifndef MACPLATFORM_SETTINGS_STATE_H
#define MACPLATFORM_SETTINGS_STATE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The platform's own: its units reach these directly, not through the dynamic linker.
#pragma GCC visibility push(hidden)

namespace mp {

struct Label {
  std::string name;  // bytes, 0 to 255
  uint16_t red, green, blue;
};

template <class T>
struct Override {
  bool set = false;
  bool present = true;
  T value{};
};

struct UserNames {
  std::string shortName, fullName;
};

struct Location {
  int32_t latitude, longitude, gmtDeltaWord;
};

struct IntlOverride {
  bool empty;
  char dateSeparator;
};

struct LocaleMetric {
  bool valuePresent;
  bool usesMetric;
};

struct State {
  uint32_t systemVersion = 0x1058;
  bool gestaltFails = false;
  std::optional<std::string> frameworksFolder;
  std::optional<std::string> defaultsFile;
  bool defaultsOnly = false;
  unsigned defaultsGeneration = 0;  // bumped whenever the defaults source is set
  Label labels[8];
  Override<std::string> machineName;
  Override<UserNames> userName;
  Override<std::string> classicName;
  Override<std::string> timeZone;
  Override<Location> location;
  Override<IntlOverride> intl;
  Override<bool> carbonMetric;
  Override<LocaleMetric> localeMetric;
  bool stringConversionFails = false;
};

// Made on first use; read on every call of the platform, so the check is inline.
extern State *gState;
State &MakeSettings();
inline State &Settings() {
  return gState != nullptr ? *gState : MakeSettings();
}
void DefaultLabels(Label (&labels)[8]);

// Event log: cheap when off.
extern bool gEventLogOn;
void LogEvent(std::string entry);
inline bool EventLogOn() {
  return gEventLogOn;
}

}  // namespace mp

#pragma GCC visibility pop

#endif
