// Zone rules read the way the C library reads them: compiled zone files (with their rule
// footers) and rule strings of the TZ variable. The answers follow glibc's localtime_r.
#ifndef MACPLATFORM_LINUX_ZONE_RULES_H
#define MACPLATFORM_LINUX_ZONE_RULES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linux_facts {

// The offset from UTC and the daylight flag in force at a moment.
struct LocalOffset {
  int32_t utOffset = 0;  // seconds east of UTC
  bool isDst = false;
  friend bool operator==(const LocalOffset &, const LocalOffset &) = default;
};

// A rule string ("CET-1CEST,M3.5.0,M10.5.0/3"), parsed as glibc parses TZ: what parses is
// kept, the rest keeps glibc's defaults, so a half-valid string answers as it does there.
struct PosixTz {
  struct Rule {
    enum Kind : uint8_t { kZeroBasedDay, kJulianDay, kMonthWeekDay } kind = kZeroBasedDay;
    uint16_t month = 0, week = 0, day = 0;
    int32_t secondsOfDay = 0;  // local time of the change
    int64_t offset = 0;        // seconds east of UTC while this rule holds
  };
  // Each holds the offset of its time and the date on which that time ends: daylight saving
  // runs from standard's date to daylight's.
  Rule standard, daylight;
  bool named = false;  // a standard name and offset were read: UTC otherwise
};
PosixTz ParsePosixTz(std::string_view text);
// None for a moment whose year the C library cannot express.
std::optional<LocalOffset> PosixTzAt(const PosixTz &tz, int64_t when);

// A compiled zone file (TZif, any version).
struct ZoneFile {
  struct Type {
    int32_t utOffset;
    bool isDst;
  };
  std::vector<int64_t> transitions;     // ascending
  std::vector<uint8_t> transitionType;  // index into types, one per transition
  std::vector<Type> types;
  std::string footer;  // the rule string for times after the last transition; may be empty
};
// Refuses what is not a zone file: wrong magic, counts that do not fit the bytes, indexes out
// of range, transitions out of order, no types.
std::optional<ZoneFile> ParseZoneFile(std::string_view bytes);
LocalOffset ZoneFileAt(const ZoneFile &zone, int64_t when);

}  // namespace linux_facts

#endif
