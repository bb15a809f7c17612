// Call log, entries answering null, the Nth allocation failing, and the string ledger's state.
#include <host/test_facilities.h>

#include <iterator>
#include <mutex>
#include <string>
#include <string_view>

#include "host/detail/facilities.h"

namespace host {
// Holds the switches and counts a test works with: a log of entries, a set of names to report
// missing, a countdown to a failing allocation, and the hits of the short paths. The log and the
// names are shared between threads under one lock, while the countdown is set on the calling
// thread. ResetTestFacilities clears the log and the names, idles the countdown and resets the
// ledger.
void ResetLedger();  // string_ledger.cpp
}

namespace host::detail {

std::atomic<bool> gCallLogOn{false};
// Follows whether Missing() holds a name; being atomic, it can be read without gLogLock.
std::atomic<bool> gMissingAny{false};
static std::mutex gLogLock;  // the log and the missing names, filled from any thread

// In the order of ShortPath.
constexpr const char *kShortPathNames[] = {
    "Build.blank",   "Build.short",  "SetEncoding.ascii", "Compare.one", "Compare.ascii",
    "Add.ascii",     "Add.utf16",    "Add.copy",          "Add.extend",  "Add.prepend",
    "Unlock.header", "Mid.one",      "Mid.run",           "Right.run",   "InStr.one",
    "Format.mask",   "Format.whole", "Format.cents",      "Format.plain"};
// A path added without its name stops the build, but a wrong order does not.
static_assert(std::size(kShortPathNames) == static_cast<size_t>(ShortPath::kCount));

static std::vector<std::string> &Log() {
  static std::vector<std::string> log;
  return log;
}
static std::set<std::string> &Missing() {
  static std::set<std::string> names;
  return names;
}

void LogEntry(std::string_view prefix, std::string_view name) {
  // The line is built before the lock is taken, so the lock covers only the push.
  std::string line;
  line.reserve(prefix.size() + name.size());
  line.append(prefix).append(name);
  std::lock_guard<std::mutex> guard(gLogLock);
  Log().push_back(std::move(line));
}

static void StartCountdown(long from, bool armed) {
  ThreadCounters &c = tThread.counters;
  // What the old countdown has used is added to the total before it restarts, or it would be lost:
  // from 10 down to 7 adds 3.
  c.countedBefore += c.countdownFrom - c.allocationCountdown;
  c.allocationCountdown = c.countdownFrom = from;
  c.faultArmed = armed;
}

bool IsMissing(std::string_view name) {
  std::lock_guard<std::mutex> guard(gLogLock);
  return Missing().count(std::string(name)) != 0;
}

}  // namespace host::detail

namespace host {

using namespace detail;

void ResetTestFacilities() {
  gCallLogOn = false;
  {
    std::lock_guard<std::mutex> guard(gLogLock);
    Log().clear();
    Missing().clear();
  }
  gMissingAny = false;
  StartCountdown(kCountdownIdle, false);
  ResetLedger();
}

void EnableCallLog(bool on) {
  gCallLogOn = on;
}
void ClearCallLog() {
  std::lock_guard<std::mutex> guard(gLogLock);
  Log().clear();
}
// Refers to the live log, not a copy, so later entries and ClearCallLog change what the caller
// sees.
const std::vector<std::string> &CallLog() {
  return Log();
}

// Replaces the earlier names rather than adding to them; an empty set clears the flag too.
void SetMissingEntries(std::set<std::string> names) {
  std::lock_guard<std::mutex> guard(gLogLock);
  Missing() = std::move(names);
  gMissingAny = !Missing().empty();
}

// Counts from this call on; zero or less disarms the failure and goes back to the idle countdown.
void FailStringAllocationAt(long n) {
  StartCountdown(n > 0 ? n : kCountdownIdle, n > 0);
}
long StringAllocationCount() {
  return SumOfCounters().countedBefore;
}
long TextScanCount() {
  return SumOfCounters().scanned;
}

std::vector<std::string> ShortPathNames() {
  return {std::begin(kShortPathNames), std::end(kShortPathNames)};
}
// An unknown name gives -1, which tells it from a path with no hits.
long ShortPathHits(std::string_view name) {
  for (size_t i = 0; i < std::size(kShortPathNames); ++i)
    if (name == kShortPathNames[i]) return SumOfCounters().shortPathHits[i];
  return -1;
}

}  // namespace host
