// The string ledger: strings made while it runs are tracked, and freed ones are kept aside
// (never reused) so that a late lock or unlock of one is seen rather than landing elsewhere.
#include <host/strings.h>
#include <host/test_facilities.h>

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
  r->flags |= kTracked;
  Tracked().push_back(r);
}

[[gnu::noinline]] void KeepDead(StringRecord *r) {
  r->flags |= kDead;
  DeadKept().push_back(r);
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
  // Nothing freed before is reused while it runs, and nothing freed meanwhile is kept.
  gKeepLimit = 0;
  for (int c = 0; c < kClasses; ++c) {
    while (StringRecord *r = gFree[c]) {
      gFree[c] = r->next;
      std::free(r);
    }
    if (c == 0) gLiveOrSmallFree -= gFreeCount[c];
    gFreeCount[c] = 0;
  }
}

LedgerReport CheckLedger() {
  LedgerReport report;
  report.unlocksOfDead = gUnlocksOfDead;
  for (StringRecord *r : Tracked()) {
    if (Is(r, kDead)) continue;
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
