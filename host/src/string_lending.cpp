// Blocks lent along a chain of joins: a string extended in place becomes a donor whose text
// stays in a block that a longer string now owns, and gets a block of its own again on its
// next host operation. The last user of a block gives it back. Here too the locks and unlocks
// of strings in such rare states, which the inline ones hand over.
#include "host/detail/short_paths.h"

namespace host::detail {

// One user fewer of a header or block; the last one gives the memory back. A string header
// the ledger watches is kept aside dead instead, as every freed string is while it runs, and
// so is a block of the ledger's own (the ledger holds its address).
static void Unuse(StringRecord *x) {
  if (--x->users != 0) return;
  if (gLedgerOn && (!Is(x, kPureBlock) || Is(x, kTracked))) {
    KeepDead(x);
    return;
  }
  GiveBack(x);
}

void ReleaseShared(StringRecord *r) {
  --gLiveOrSmallFree;
  r->flags &= ~uint32_t{kDonor};
  if (gLedgerOn) r->flags |= kDead;  // a header still holding others' text is not reused meanwhile
  if (r->block != r) Unuse(r->block);
  Unuse(r);
}

void Restore(StringRecord *r) {
  uint32_t n = r->pub.length;
  StringRecord *b = TakeBlock(n);
  b->flags |= kPureBlock;
  const unsigned char *text = r->pub.buffer + 1;
  StringRecord *old = r->block;
  r->pub.buffer = reinterpret_cast<unsigned char *>(b + 1);
  r->block = b;
  r->flags &= ~uint32_t{kDonor};
  std::memcpy(r->pub.buffer + 1, text, n);
  SetLength(r, n);
  if (old != r) Unuse(old);
}

// Out of line, so that the inline SetEncodingOf calls nothing on its way.
void RestoreAndSetEncoding(StringRecord *r, uint32_t encoding) {
  Restore(r);
  SetEncodingOf(r, encoding);
}

void LockRare(StringRecord *r) {
  if (Is(r, kDead)) {
    CountDeadUse();
    return;
  }
  ++Own(r)->refs;
}

// A donor header's last unlock while the ledger runs (whose lists keep nothing): the same
// short path, the header kept aside as every freed string is.
static bool UnlockHeaderWatched(StringRecord *r) {
  if (!gLedgerOn || (r->flags & ~uint32_t{kTracked}) != (kDonor | kShared | kHeader) || !LoneHeader(r))
    return false;
  --r->block->users;
  --gLiveOrSmallFree;
  r->refs = 0;
  r->flags &= ~uint32_t{kDonor};
  CountHit(ShortPath::kUnlockHeader);
  KeepDead(r);
  return true;
}

void UnlockRare(StringRecord *r) {
  if (UnlockHeaderWatched(r)) return;
  if (Is(r, kDead)) {
    CountDeadUse();
    return;
  }
  if (--r->refs != 0) {
    Own(r);
    return;
  }
  if (Is(r, kShared)) {
    ReleaseShared(r);
    return;
  }
  FreeSlow(r);
}

}  // namespace host::detail
