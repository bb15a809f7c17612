// The machine location, fixed-point helpers and the Carbon metric query.
#include <Carbon/Carbon.h>

#include <cmath>
#include <ctime>
#include <new>
#include <string>

#include "linux_facts/linux_facts.h"
#include "mp/state.h"

using namespace mp;

namespace {

// Degrees to a Fract where 1.0 (2^30) is 90 degrees.
Fract DegreesToFract(double degrees) {
  double v = std::round(degrees / 90.0 * 1073741824.0);
  if (!(v > -2147483648.0)) v = -2147483648.0;  // NaN lands here too
  if (v > 2147483647.0) v = 2147483647.0;
  return static_cast<Fract>(v);
}

}  // namespace

extern "C" {

// A C call: an allocation that fails gives what a failed creation gives, as no exception can
// pass the caller's frames.
void ReadLocation(MachineLocation *loc) try {
  if (!loc) return;
  struct Chosen {
    Override<Location> location;
    Override<std::string> timeZone;
  };
  const Chosen s = ReadSettings([](const State &state) { return Chosen{state.location, state.timeZone}; });
  if (s.location.set) {
    *loc =
        MachineLocation{s.location.value.latitude, s.location.value.longitude, s.location.value.gmtDeltaWord};
    return;
  }
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  const linux_facts::ZoneAt zone =
      s.timeZone.set ? linux_facts::NamedZoneAt(s.timeZone.present ? s.timeZone.value : std::string(), now)
                     : linux_facts::SystemZoneAt(now);
  // A rule string or a copy of no listed zone has no place on the map.
  const auto where = zone.zoneFile ? linux_facts::ZoneCoordinates(zone.choice.name) : std::nullopt;
  const linux_facts::ZoneNow &offset = zone.now;
  // The delta fills the low 24 bits as a signed number; the daylight byte sits above it.
  const uint32_t delta = static_cast<uint32_t>(offset.gmtOffsetSeconds) & 0x00FFFFFFu;
  const uint32_t word = delta | (offset.daylightSaving ? 0x80000000u : 0u);
  loc->latitude = where ? DegreesToFract(where->latitudeDegrees) : 0;
  loc->longitude = where ? DegreesToFract(where->longitudeDegrees) : 0;
  loc->gmtDelta = static_cast<SInt32>(word);
} catch (const std::bad_alloc &) {
  *loc = MachineLocation{0, 0, 0};
}

double Frac2X(Fract x) {
  return static_cast<double>(x) / 1073741824.0;
}

SInt32 BitAnd(SInt32 a, SInt32 b) {
  return a & b;
}

Boolean IsMetric(void) try {
  const auto o = ReadSettings([](const State &s) { return s.carbonMetric; });
  return o.set ? o.value : linux_facts::LocaleUsesMetric();
} catch (const std::bad_alloc &) {
  return true;  // the C locale's answer
}

}  // extern "C"
