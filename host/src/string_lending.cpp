// Blocks lent along a chain of joins: a string extended in place becomes a donor whose text
// stays in a block that a longer string now owns, and gets a block of its own again on its
// next host operation. The last user of a block gives it back.
#include "host/detail/string_record.h"

namespace host::detail {

// One user fewer of a header or block; the last one gives the memory back. A string header
// the ledger watches is kept aside dead instead, as every freed string is while it runs.
static void Unuse(StringRecord *x) {
  if (--x->users != 0) return;
  if (!x->pureBlock && gLedgerOn) {
    KeepDead(x);
    return;
  }
  GiveBack(x);
}

void ReleaseShared(StringRecord *r) {
  --gLive;
  r->donor = 0;
  if (gLedgerOn) r->dead = 1;  // a header still holding others' text is not reused meanwhile
  if (r->block != r) Unuse(r->block);
  Unuse(r);
}

void Restore(StringRecord *r) {
  uint32_t n = r->pub.length;
  StringRecord *b = TakeBlock(n);
  b->pureBlock = 1;
  b->users = 1;
  b->block = b;
  b->donor = 0;
  b->shared = 0;
  b->dead = 0;
  b->tracked = 0;
  const unsigned char *text = r->pub.buffer + 1;
  StringRecord *old = r->block;
  r->pub.buffer = reinterpret_cast<unsigned char *>(b + 1);
  r->block = b;
  r->donor = 0;
  std::memcpy(r->pub.buffer + 1, text, n);
  SetLength(r, n);
  if (old != r) Unuse(old);
}

}  // namespace host::detail
