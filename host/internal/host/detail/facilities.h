// The test facilities as the entries see them: one flag test each when everything is off.
#ifndef HOST_DETAIL_FACILITIES_H
#define HOST_DETAIL_FACILITIES_H

#include <string_view>

namespace host::detail {

extern bool gCallLogOn;
extern bool gMissingAny;
extern long gFailAllocationAt;  // countdown; 0 when off

void LogEntry(std::string_view prefix, std::string_view name);
inline void LogCall(std::string_view name) {
  if (gCallLogOn) LogEntry("call ", name);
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

#endif
