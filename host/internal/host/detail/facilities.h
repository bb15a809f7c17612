// The test facilities as the entries see them: one flag test each when everything is off.
#ifndef HOST_DETAIL_FACILITIES_H
#define HOST_DETAIL_FACILITIES_H

#include <climits>
#include <string_view>

#include "host/detail/fast_inline.h"

// The runtime's own: its units reach these directly, not through the dynamic linker.
#pragma GCC visibility push(hidden)

namespace host::detail {

extern bool gCallLogOn;
extern bool gMissingAny;

void LogEntry(std::string_view prefix, std::string_view name);
inline void LogCall(std::string_view name) {
  if (gCallLogOn) LogEntry("call ", name);
}
// An entry called with the log on: its line, then its body. Out of line and cold, so that
// the entry keeps nothing across a call of its own while the log is off.
template <const char *kName, auto kBody, class... A>
[[gnu::cold, gnu::noinline]] auto Logged(A... arguments) {
  LogEntry("call ", kName);
  return kBody(arguments...);
}
// Every entry's body, with its call-log line when the log is on: one flag test in front.
template <const char *kName, auto kBody, class... A>
HOST_FAST_INLINE auto LoggedEntry(A... arguments) {
  if (gCallLogOn) [[unlikely]]
    return Logged<kName, kBody>(arguments...);
  return kBody(arguments...);
}
bool IsMissing(std::string_view name);  // only asked when gMissingAny

// Successes of each short path, the ones the entries take in front of their general code: a
// test proves with them that its cases reach the path they were written for. One add each,
// on the way out of a path that answered.
enum class ShortPath : uint8_t {
  kBuildBlank,    // REALBuildString without bytes, into a small block
  kBuildShort,    // REALBuildString of one or two bytes
  kRetagAscii,    // a new byte tag on read ASCII text, its shape kept
  kCompareOne,    // one byte beside one byte
  kCompareAscii,  // read ASCII beside read ASCII
  kJoinAscii,     // ASCII beside ASCII into a small block
  kJoinUtf16,     // UTF-16 of whole units beside UTF-16 or widened ASCII
  kJoinCopy,      // one side empty: a copy of the other
  kExtend,        // the general join writing on in its left side's block
  kMidOne,        // one character of text of one width
  kMidRun,        // a run of text of one width
  kRight,         // the last characters of text of one width
  kInStrOne,      // one ASCII character in read ASCII text
  kMaskRecent,    // a mask of up to 8 ASCII bytes met lately, by one word
  kFormatWhole,   // the "0" masks' writer
  kFormatCents,   // the "0.00" masks' writer
  kFormatPlain,   // the writer of other plain masks
  kCount
};
extern long gShortPathHits[static_cast<int>(ShortPath::kCount)];
inline void CountHit(ShortPath path) {
  ++gShortPathHits[static_cast<int>(path)];
}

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
