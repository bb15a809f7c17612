// The test facilities as the entries see them: one flag test each when everything is off.
#ifndef HOST_DETAIL_FACILITIES_H
#define HOST_DETAIL_FACILITIES_H

#include <string_view>

// The runtime's own: its units reach these directly, not through the dynamic linker.
#pragma GCC visibility push(hidden)

namespace host::detail {

extern bool gCallLogOn;
extern bool gMissingAny;
extern long gFailAllocationAt;  // countdown; 0 when off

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

// One string-making entry call: false when the armed fault hits this one. Inline: every
// string-making entry asks, and with no fault armed it is a count and a compare.
extern long gAllocations;
inline bool AllowAllocation() {
  ++gAllocations;
  if (gFailAllocationAt == 0) return true;
  return --gFailAllocationAt != 0;
}

}  // namespace host::detail

#pragma GCC visibility pop

#endif
