// The simulated system's settings, shared by the platform's units.
#ifndef MACPLATFORM_SETTINGS_STATE_H
#define MACPLATFORM_SETTINGS_STATE_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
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
};

// The settings, made on first use. Any thread may change them while others read, so every
// access goes through ReadSettings or ChangeSettings, which hold the lock for as long as f runs:
// f copies what it needs and calls nothing that may warn (a warning handler may change settings).
std::shared_mutex &SettingsLock();
State &SettingsUnlocked();
template <class F>
auto ReadSettings(F f) {
  std::shared_lock<std::shared_mutex> lock(SettingsLock());
  return f(static_cast<const State &>(SettingsUnlocked()));
}
// After a change, under the lock: the defaults generation, where every user-defaults read
// compares it with the chosen locale's in one word (linux_facts::Generations).
void PublishDefaultsSource(const State &s);
template <class F>
void ChangeSettings(F f) {
  std::unique_lock<std::shared_mutex> lock(SettingsLock());
  State &s = SettingsUnlocked();
  f(s);
  PublishDefaultsSource(s);
}
void DefaultLabels(Label (&labels)[8]);

// Read by every CFStringGetCString, so kept apart from the rest.
extern std::atomic<bool> gStringConversionFails;

// Event log: cheap when off.
extern std::atomic<uint8_t> gEventLogOn;
void LogEvent(std::string entry);
// After the flag changes: every selector's sends log, or not, as the flag now says.
void MatchSendsToEventLog();
inline bool EventLogOn() {
  return gEventLogOn.load(std::memory_order_relaxed) != 0;
}

}  // namespace mp

#pragma GCC visibility pop

#endif
