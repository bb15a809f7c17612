// The settings and test interface of the simulated system.
#include <MacPlatform/Settings.h>
#include <fcntl.h>

#include <string>
#include <vector>

#include "linux_facts/env_watch.h"
#include "linux_facts/linux_facts.h"
#include "linux_facts/system_files.h"
#include "mp/cf_object.h"
#include "mp/state.h"

namespace mp {

// Holds the process-wide settings, the event log and the C functions that change or read them.
// Setters for simulated answers edit one State through ChangeSettings, while locale, time zone,
// system root and warnings are handed to linux_facts. The event log has a lock of its own, apart
// from the settings lock. Changes to the defaults file also move a generation number, by which the
// user defaults reader notices that its cached layers are out of date.
std::atomic<uint8_t> gEventLogOn{0};
std::atomic<bool> gStringConversionFails{false};

namespace {
// Allocated once and never deleted, so an entry logged while static objects are being destroyed
// still finds a live vector.
std::vector<std::string> &Events() {
  static auto *events = new std::vector<std::string>();
  return *events;
}
std::mutex gEventsLock;
}  // namespace

std::shared_mutex &SettingsLock() {
  static auto *lock = new std::shared_mutex();
  return *lock;
}

// Takes no lock itself, so the caller has to hold SettingsLock. The first call fills in the
// default labels.
State &SettingsUnlocked() {
  static State *state = [] {
    auto *s = new State();
    DefaultLabels(s->labels);
    return s;
  }();
  return *state;
}

void PublishDefaultsSource(const State &s) {
  linux_facts::PublishSettingsGeneration(s.defaultsGeneration);
}

void LogEvent(std::string entry) {
  std::lock_guard<std::mutex> guard(gEventsLock);
  Events().push_back(std::move(entry));
}

}  // namespace mp

using namespace mp;

extern "C" {

void MPSettingsReset(void) {
  ChangeSettings([](State &s) {
    // Saved because the assignment of a fresh State would wipe it. Counting on from the old value,
    // say 5 to 6, keeps a snapshot built under an earlier generation from passing as current.
    const unsigned generation = s.defaultsGeneration;
    s = State();
    s.defaultsGeneration = generation + 1;
    DefaultLabels(s.labels);
  });
  gStringConversionFails.store(false, std::memory_order_relaxed);
  linux_facts::SetSystemRoot("/");
  linux_facts::SetChosenLocale("", "");
  linux_facts::SetChosenTimeZone("", "");
  linux_facts::SetWarningHandler(nullptr, nullptr);
  linux_facts::ForgetWarnings();
  gEventLogOn.store(0, std::memory_order_relaxed);
  MatchSendsToEventLog();
  MPEventLogClear();
  ResetFaults();
}

void MPSetSystemVersion(uint32_t versionWord) {
  ChangeSettings([&](State &s) { s.systemVersion = versionWord; });
}
void MPSetGestaltFails(int fails) {
  ChangeSettings([&](State &s) { s.gestaltFails = fails != 0; });
}

void MPSetFrameworksFolder(const char *path) {
  ChangeSettings([&](State &s) {
    if (path) {
      s.frameworksFolder = path;
    } else {
      s.frameworksFolder.reset();
    }
  });
}

void MPSetSystemRoot(const char *dir) {
  linux_facts::SetSystemRoot(dir && *dir ? dir : "/");
}

void MPSetLocale(const char *name, const char *label) {
  linux_facts::SetChosenLocale(name ? name : "", label ? label : "");
}

void MPSetTimeZone(const char *name, const char *label) {
  // A label counts only together with a name, whereas MPSetLocale passes its label on even when
  // the name is null.
  linux_facts::SetChosenTimeZone(name ? name : "", name && label ? label : "");
}

void MPSetDefaultsFile(const char *path, int only) {
  ChangeSettings([&](State &s) {
    if (path) {
      s.defaultsFile = path;
    } else {
      s.defaultsFile.reset();
    }
    // With only set and no path, neither the file nor the locale supplies values, so every user
    // defaults key reads as absent.
    s.defaultsOnly = only != 0;
    // Moves even when the same path is set again, which makes the next refresh drop the file's old
    // values and take the first-use branch.
    ++s.defaultsGeneration;
  });
}

void MPSetLabel(int labelNumber, const unsigned char *name, size_t nameLength, uint16_t red, uint16_t green,
                uint16_t blue) {
  if (labelNumber < 0 || labelNumber > 7) return;
  if (nameLength > 255) nameLength = 255;
  ChangeSettings([&](State &s) {
    Label &l = s.labels[labelNumber];
    // A null name stores an empty one whatever nameLength says, and the colours are still set.
    l.name.assign(reinterpret_cast<const char *>(name ? name : reinterpret_cast<const unsigned char *>("")),
                  name ? nameLength : 0);
    l.red = red, l.green = green, l.blue = blue;
  });
}

void MPOverrideMachineName(int present, const char *utf8) {
  // The leading true marks the override as set and the second flag carries present, so present 0
  // still overrides, with an absent answer. MPClearOverrides instead puts back the empty state.
  ChangeSettings([&](State &s) { s.machineName = {true, present != 0, utf8 ? utf8 : ""}; });
}

void MPOverrideUserName(int present, const char *shortNameUtf8, const char *fullNameUtf8) {
  ChangeSettings([&](State &s) {
    s.userName = {true, present != 0, {shortNameUtf8 ? shortNameUtf8 : "", fullNameUtf8 ? fullNameUtf8 : ""}};
  });
}

void MPOverrideClassicName(int present, const unsigned char *bytes, size_t length) {
  ChangeSettings([&](State &s) {
    s.classicName = {true, present != 0,
                     bytes ? std::string(reinterpret_cast<const char *>(bytes), length) : std::string()};
  });
}

void MPOverrideTimeZone(int present, const char *name) {
  ChangeSettings([&](State &s) { s.timeZone = {true, present != 0, name ? name : ""}; });
}

void MPOverrideLocation(int32_t latitude, int32_t longitude, int32_t gmtDeltaWord) {
  ChangeSettings([&](State &s) { s.location = {true, true, {latitude, longitude, gmtDeltaWord}}; });
}

void MPOverrideIntlResource(int present, int empty, char dateSeparator) {
  ChangeSettings([&](State &s) { s.intl = {true, present != 0, {empty != 0, dateSeparator}}; });
}

void MPOverrideCarbonMetric(int isMetric) {
  ChangeSettings([&](State &s) { s.carbonMetric = {true, true, isMetric != 0}; });
}

void MPOverrideLocaleMetric(int localePresent, int valuePresent, int usesMetric) {
  ChangeSettings([&](State &s) {
    s.localeMetric = {true, localePresent != 0, {valuePresent != 0, usesMetric != 0}};
  });
}

// Leaves the system version, labels, frameworks folder and defaults file alone, and the generation
// too, so cached user defaults stay valid.
void MPClearOverrides(void) {
  ChangeSettings([](State &s) {
    s.machineName = {};
    s.userName = {};
    s.classicName = {};
    s.timeZone = {};
    s.location = {};
    s.intl = {};
    s.carbonMetric = {};
    s.localeMetric = {};
  });
}

void MPSetStringConversionFails(int fails) {
  gStringConversionFails.store(fails != 0, std::memory_order_relaxed);
}

void MPLocaleSource(const char *category, MPSource *out) {
  // Owns the text that out points into, so those pointers last until the same thread calls this
  // again.
  static thread_local linux_facts::LocaleChoice choice;
  choice = linux_facts::ChooseLocale(category);
  *out = {choice.locale.c_str(), choice.variable.c_str(), choice.known ? 1 : 0, choice.unknownRegion.c_str()};
}

void MPTimeZoneSource(MPSource *out) {
  static thread_local linux_facts::ZoneChoice choice;
  choice = linux_facts::ChooseTimeZone();
  *out = {choice.name.c_str(), choice.source.c_str(), choice.known ? 1 : 0, ""};
}

const char *MPMissingZoneFolder(void) {
  static thread_local std::string folder;
  folder = linux_facts::ZoneFolder();
  // Null means the folder opened as a directory; otherwise the path tried is returned, valid until
  // this thread's next call.
  if (linux_facts::OpenSystemPath(folder, O_PATH | O_DIRECTORY)) return nullptr;
  return folder.c_str();
}

void MPSetWarningHandler(MPWarningHandler handler, void *context) {
  linux_facts::SetWarningHandler(handler, context);
}

void MPEventLogEnable(int on) {
  gEventLogOn.store(on != 0 ? 1 : 0, std::memory_order_relaxed);
  MatchSendsToEventLog();
}
void MPEventLogClear(void) {
  std::lock_guard<std::mutex> guard(gEventsLock);
  Events().clear();
}
size_t MPEventLogCount(void) {
  std::lock_guard<std::mutex> guard(gEventsLock);
  return Events().size();
}
const char *MPEventLogEntry(size_t index) {
  std::lock_guard<std::mutex> guard(gEventsLock);
  // The lock covers the lookup only. Use the pointer before anything is logged or cleared, since
  // growing the vector can move the strings.
  return index < Events().size() ? Events()[index].c_str() : nullptr;
}

}  // extern "C"
