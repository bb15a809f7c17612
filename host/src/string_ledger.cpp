// The string ledger: strings made while it runs are tracked, and freed ones are kept aside
// (never reused) so that a late lock or unlock of one is seen rather than landing elsewhere.
#include <host/strings.h>
#include <host/test_facilities.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "host/detail/string_record.h"

namespace host::detail {

bool gLedgerOn = false;
static long gUnlocksOfDead = 0;
static std::vector<StringRecord *> &Tracked() {
  static std::vector<StringRecord *> v;
  return v;
}
static std::vector<StringRecord *> &DeadKept() {
  static std::vector<StringRecord *> v;
  return v;
}

void OnCreate(StringRecord *r) {
  if (Is(r, kTracked)) return;  // one of the ledger's own blocks, listed when made
  r->flags |= kTracked;
  Tracked().push_back(r);
}

// Blocks on the smallest list while the ledger runs: enough for the strings a test holds at
// once, so that the short paths find one each time. Each is tracked from the start: its flags
// send its locks and unlocks the long way, where a freed one is kept aside, never reused.
constexpr int kLedgerSmallBlocks = 256;
static void StockSmallList() {
  while (gFreeCount[0] < kLedgerSmallBlocks) {
    StringRecord *r = NewSmallBlock();
    r->flags |= kTracked;
    Tracked().push_back(r);
    r->next = gFree[0];
    gFree[0] = r;
    ++gFreeCount[0];
    ++gLiveOrSmallFree;
  }
}

[[gnu::noinline]] void KeepDead(StringRecord *r) {
  r->flags |= kDead;
  DeadKept().push_back(r);
  StockSmallList();
}

void CountDeadUse() {
  ++gUnlocksOfDead;
}

}  // namespace host::detail

namespace host {

using namespace detail;

void StartLedger() {
  StopLedger();
  gLedgerOn = true;
  gUnlocksOfDead = 0;
  // Nothing freed before is reused while it runs, and nothing freed meanwhile is kept; the
  // smallest list holds the ledger's own blocks alone.
  gKeepLimit = 0;
  for (int c = 0; c < kClasses; ++c) {
    while (StringRecord *r = gFree[c]) {
      gFree[c] = r->next;
      std::free(r);
    }
    if (c == 0) gLiveOrSmallFree -= gFreeCount[c];
    gFreeCount[c] = 0;
  }
  StockSmallList();
}

LedgerReport CheckLedger() {
  LedgerReport report;
  report.unlocksOfDead = gUnlocksOfDead;
  std::vector<const StringRecord *> unused;  // the ledger's blocks still on the list
  for (const StringRecord *r = gFree[0]; r; r = r->next) unused.push_back(r);
  std::sort(unused.begin(), unused.end());
  for (StringRecord *r : Tracked()) {
    if (Is(r, kDead) || Is(r, kPureBlock) || std::binary_search(unused.begin(), unused.end(), r)) continue;
    ++report.live;
    if (report.liveTexts.size() < 20) report.liveTexts.push_back(ToUtf8(&r->pub));
  }
  return report;
}

void StopLedger() {
  gLedgerOn = false;
  gKeepLimit = kKeepPerClass;
  for (StringRecord *r : Tracked())
    if (!Is(r, kDead)) r->flags &= ~uint32_t{kTracked};
  Tracked().clear();
  for (StringRecord *r : DeadKept()) std::free(r);
  DeadKept().clear();
}

void ResetLedger() {
  StopLedger();
  gUnlocksOfDead = 0;
}

long LiveStringCount() {
  return gLiveOrSmallFree - gFreeCount[0];
}

}  // namespace host
