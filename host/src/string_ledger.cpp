// The string ledger: strings made while it runs are tracked, and freed ones are kept aside
// (never reused) so that a late lock or unlock of one is seen rather than landing elsewhere.
#include <host/strings.h>
#include <host/test_facilities.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "host/detail/string_record.h"

namespace host::detail {

std::atomic<bool> gLedgerOn{false};
static std::atomic<long> gUnlocksOfDead{0};
static std::mutex gLedgerLock;  // the lists below: strings are made and freed on any thread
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
  std::lock_guard<std::mutex> guard(gLedgerLock);
  Tracked().push_back(r);
}

// Blocks on the smallest list while the ledger runs: enough for the strings a test holds at
// once, so that the short paths find one each time. Each is tracked from the start: its flags
// send its locks and unlocks the long way, where a freed one is kept aside, never reused.
constexpr int kLedgerSmallBlocks = 256;
static void StockSmallList() {  // under gLedgerLock
  FreeLists &lists = tThread.lists;
  if (!lists.listed) ListThread();
  while (BlocksOnList(lists, 0) < kLedgerSmallBlocks) {
    StringRecord *r = NewSmallBlock();
    r->flags |= kTracked;
    Tracked().push_back(r);
    r->next = lists.heads[0];
    lists.heads[0] = r;
    --lists.room[0];
    ++gLiveOrSmallFree;
  }
}

[[gnu::noinline]] void KeepDead(StringRecord *r) {
  r->flags |= kDead;
  std::lock_guard<std::mutex> guard(gLedgerLock);
  DeadKept().push_back(r);
  StockSmallList();
}

void CountDeadUse() {
  ++gUnlocksOfDead;
}

}  // namespace host::detail

namespace host {

using namespace detail;

// The ledger watches the strings of every thread, but is started, read and stopped while no
// other thread makes or frees strings; the lists it empties and stocks are its caller's.
void StartLedger() {
  StopLedger();
  gLedgerOn = true;
  gUnlocksOfDead = 0;
  // Nothing freed before is reused while it runs, and nothing freed meanwhile is kept; the
  // smallest list holds the ledger's own blocks alone.
  SetKeepLimit(0);
  FreeLists &lists = tThread.lists;
  for (int c = 0; c < kClasses; ++c) {
    while (StringRecord *r = lists.heads[c]) {
      lists.heads[c] = r->next;
      std::free(r);
    }
    if (c == 0) gLiveOrSmallFree -= BlocksOnList(lists, c);
    lists.room[c] = lists.keep;
  }
  std::lock_guard<std::mutex> guard(gLedgerLock);
  StockSmallList();
}

LedgerReport CheckLedger() {
  LedgerReport report;
  report.unlocksOfDead = gUnlocksOfDead;
  std::vector<const StringRecord *> unused;  // the ledger's blocks still on the list
  for (const StringRecord *r = tThread.lists.heads[0]; r; r = r->next) unused.push_back(r);
  std::sort(unused.begin(), unused.end());
  std::vector<StringRecord *> tracked;
  {
    std::lock_guard<std::mutex> guard(gLedgerLock);
    tracked = Tracked();
  }
  for (StringRecord *r : tracked) {
    if (Is(r, kDead) || Is(r, kPureBlock) || std::binary_search(unused.begin(), unused.end(), r)) continue;
    ++report.live;
    if (report.liveTexts.size() < 20) report.liveTexts.push_back(ToUtf8(&r->pub));
  }
  return report;
}

void StopLedger() {
  gLedgerOn = false;
  SetKeepLimit(kKeepPerClass);
  std::lock_guard<std::mutex> guard(gLedgerLock);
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
  return gLiveOrSmallFree - SmallBlocksOnLists();
}

long SmallBlocksKept() {
  return SmallBlocksOnLists();
}

}  // namespace host
