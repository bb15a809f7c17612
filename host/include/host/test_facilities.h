// What tests see of the host: a log of lookups and entry calls, entries made to answer null,
// failure of the Nth string allocation, and a ledger of live string references.
#ifndef HOST_TEST_FACILITIES_H
#define HOST_TEST_FACILITIES_H

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Everything below back to off and empty.
void ResetTestFacilities();

// Call log. Entries, in order: "resolve NAME found", "resolve NAME missing" for every resolver
// lookup; "call NAME" for every entry called (NAME as resolved, the declaration for global
// functions), e.g. "call REALBuildString", "call Len(str as String) as Integer".
void EnableCallLog(bool on);
void ClearCallLog();
const std::vector<std::string> &CallLog();

// The resolver answers null for these names (entry names or global-function declarations
// asked of "REALLoadGlobalMethod").
void SetMissingEntries(std::set<std::string> names);

// String allocations: every entry that makes a string (REALBuildString, RuntimeAddString,
// Mid, Right, Format) counts one. The Nth from now (1-based) gives nil; 0 turns it off.
void FailStringAllocationAt(long n);
long StringAllocationCount();  // since the process started

// Bytes read by the scans that find how a string's bytes map onto characters, plus characters
// stepped over to find a position in variable-width text, since the process started: work
// that tells a linear walk over a text from one that starts again at each character.
long TextScanCount();

// Successes of each of the entries' short paths since the process started, by name
// ("Add.ascii", "Mid.one", "Format.cents", ...; ShortPathNames lists them): the general code
// counts none, so a case meant for a short path can be shown to take it. -1 for an unknown name.
std::vector<std::string> ShortPathNames();
long ShortPathHits(std::string_view name);

// Ledger. Dead strings are kept aside (never reused) while it is on, so a late unlock is seen.
struct LedgerReport {
  long live = 0;                       // strings with references still held
  long unlocksOfDead = 0;              // unlocks (or locks) of strings already freed
  std::vector<std::string> liveTexts;  // UTF-8 of the live ones, for messages
  bool Balanced() const { return live == 0 && unlocksOfDead == 0; }
};
void StartLedger();          // forget earlier strings; count from here
LedgerReport CheckLedger();  // strings made since StartLedger and still live
void StopLedger();
long LiveStringCount();  // all live strings, ledger or not
// Freed blocks of the smallest size kept for reuse, every thread's: at most a limit per thread.
long SmallBlocksKept();

}  // namespace host

#endif
