// The test facilities as the entries see them: one flag test each when everything is off.
#ifndef HOST_DETAIL_FACILITIES_H
#define HOST_DETAIL_FACILITIES_H

#include <atomic>
#include <climits>
#include <string_view>

#include "host/detail/fast_inline.h"

// The runtime's own: its units reach these directly, not through the dynamic linker.
#pragma GCC visibility push(hidden)

namespace host::detail {

// Set by a test while no other thread calls, read by every entry: atomic, a plain load.
extern std::atomic<bool> gCallLogOn;
extern std::atomic<bool> gMissingAny;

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
// Whether the call log is on, as every entry asks: a relaxed load of the flag, on x86-64 one
// compare with memory where the compiler's atomic load is a load and a test.
HOST_FAST_INLINE bool CallLogOn() {
#if defined(__x86_64__) && defined(__GNUC__)
  asm goto("cmpb $0, %0\n\tjne %l1" : : "m"(gCallLogOn) : "cc" : on);
  return false;
on:
  return true;
#else
  return gCallLogOn.load(std::memory_order_relaxed);
#endif
}
// Every entry's body, with its call-log line when the log is on: one flag test in front.
template <const char *kName, auto kBody, class... A>
HOST_FAST_INLINE auto LoggedEntry(A... arguments) {
  if (CallLogOn()) [[unlikely]]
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
  kPrepend,       // the general join writing in front, in the room before its right side
  kUnlockHeader,  // the last unlock of a small header over another's block, as a join leaves one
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

// Each thread's counters, added to with no lock and summed over the threads when read
// (SumOfCounters, string_blocks.cpp). A thread starts with all of them 0, which counts
// allocations down from 0 and so never fails one. The fault is armed for the thread that
// arms it.
struct ThreadCounters {
  // One string-making entry call: the calls are counted as those before the countdown began
  // plus its progress; off, it runs from a number no process reaches.
  long allocationCountdown;
  long countdownFrom;
  long countedBefore;
  bool faultArmed;
  // Bytes the shape scans read and characters the position walks step over (TextScanCount).
  long scanned;
  long shortPathHits[static_cast<int>(ShortPath::kCount)];
};

struct StringRecord;
constexpr int kClasses = 10;  // of string blocks, 128 bytes to 64 KiB
// Each thread has lists of its own, so the entries take no lock; a string freed on another
// thread than the one that made it goes onto the freeing thread's lists. A thread is listed
// (string_blocks.cpp) on its first block made or freed the long way, which its first string
// always is, and its lists go back to malloc when it ends. Initial-exec: the runtime is linked
// at start by the programs that use it, so a list costs no __tls_get_addr call.
struct FreeLists {
  StringRecord *heads[kClasses];
  // Blocks each list may still take: keep less the blocks on it (BlocksOnList), below 0 while
  // it holds more than it keeps. A block given back is one decrement and a test of its sign,
  // where a count beside the limit would be a load, a compare and a store.
  int room[kClasses];
  // Blocks a list keeps: 0 until the thread is listed, then kKeepPerClass, or 0 while the
  // ledger runs, so that no freed string is reused then. The ledger keeps the smallest list
  // stocked with blocks of its own instead (kTracked set), so that the short paths run while it
  // watches as they run without it. Changed with room, by SetKeep.
  int keep;
  bool listed;
};
inline int BlocksOnList(const FreeLists &lists, int sizeClass) {
  return lists.keep - lists.room[sizeClass];
}
// A new limit for every list of one thread, the blocks on them as they are.
inline void SetKeep(FreeLists &lists, int limit) {
  for (int c = 0; c < kClasses; ++c) lists.room[c] = limit - BlocksOnList(lists, c);
  lists.keep = limit;
}

// One thread-local block for both, so an entry finds its thread's counters and lists from one
// address.
struct ThreadState {
  ThreadCounters counters;
  FreeLists lists;
};
extern __thread ThreadState tThread __attribute__((tls_model("initial-exec")));
// Every thread's counters added up, those of threads gone included (countedBefore holds the
// whole count of allocations). Exact while the other threads are quiet.
ThreadCounters SumOfCounters();

inline void CountHit(ShortPath path) {
  ++tThread.counters.shortPathHits[static_cast<int>(path)];
}

// One string-making entry call: false when the armed fault hits this one. Inline and without
// a call: every string-making entry asks, and then it is one decrement and a test.
constexpr long kCountdownIdle = LONG_MAX;
inline bool AllowAllocation() {
  ThreadCounters &c = tThread.counters;
  if (--c.allocationCountdown != 0) [[likely]]
    return true;
  const bool fail = c.faultArmed;
  c.countedBefore += c.countdownFrom;
  c.allocationCountdown = c.countdownFrom = kCountdownIdle;
  c.faultArmed = false;
  return !fail;
}

}  // namespace host::detail

#pragma GCC visibility pop

#endif
