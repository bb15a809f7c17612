// The test facilities as the entries see them: one flag test each when everything is off.
#ifndef HOST_DETAIL_FACILITIES_H
#define HOST_DETAIL_FACILITIES_H

#include <climits>
#include <string_view>

// The runtime's own: its units reach these directly, not through the dynamic linker.
#pragma GCC visibility push(hidden)

namespace host::detail {

extern bool gCallLogOn;
extern bool gMissingAny;

void LogEntry(std::string_view prefix, std::string_view name);
inline void LogCall(std::string_view name) {
  if (gCallLogOn) LogEntry("call ", name);
}
// An entry called with the log on: its line, then its body. Out of line and cold, so that an
// entry written as
//   if (gCallLogOn) [[unlikely]] return Logged<kName, Body>(arguments...);
//   return Body(arguments...);
// keeps nothing across a call of its own while the log is off.
template <const char *kName, auto kBody, class... A>
[[gnu::cold, gnu::noinline]] auto Logged(A... arguments) {
  LogEntry("call ", kName);
  return kBody(arguments...);
}
bool IsMissing(std::string_view name);  // only asked when gMissingAny

// Bytes the shape scans read and characters the position walks step over (TextScanCount).
extern long gScanned;

// One string-making entry call: false when the armed fault hits this one. Inline and without
// a call: every string-making entry asks, and then it is one decrement and a test. The calls
// are counted as those before the countdown began plus its progress; off, it runs from a
// number no process reaches.
constexpr long kCountdownIdle = LONG_MAX;
extern long gAllocationCountdown;
extern long gCountdownFrom;
extern long gCountedBefore;
extern bool gFaultArmed;
inline bool AllowAllocation() {
  if (--gAllocationCountdown != 0) [[likely]]
    return true;
  const bool fail = gFaultArmed;
  gCountedBefore += gCountdownFrom;
  gAllocationCountdown = gCountdownFrom = kCountdownIdle;
  gFaultArmed = false;
  return !fail;
}

}  // namespace host::detail

#pragma GCC visibility pop

#endif
