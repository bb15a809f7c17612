// Kept objects: each thread's table of its changes of their counts, and the sums tests read.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "mp/cf_object.h"

namespace mp {
namespace {

// The kept objects by slot and the tables of the threads that have one, under gKeptLock.
std::mutex gKeptLock;
Object *gKeptObjects[kKeptSlots];
size_t gKeptUsed = 0;
std::vector<std::atomic<long> *> &Tables() {
  static auto *tables = new std::vector<std::atomic<long> *>();  // a thread may end during exit
  return *tables;
}

// At a thread's end: its changes go into the objects' refs, and later ones straight there.
void FoldKeptCounts(void *table) {
  auto *words = static_cast<std::atomic<long> *>(table);
  {
    std::lock_guard<std::mutex> lock(gKeptLock);
    for (size_t i = 0; i < gKeptUsed; ++i) {
      if (const long change = words[i].load(std::memory_order_relaxed))
        gKeptObjects[i]->refs.fetch_add(change, std::memory_order_relaxed);
    }
    std::erase(Tables(), words);
  }
  tKeptCounts.table = nullptr;
  tKeptCounts.ended = true;
  delete[] words;
}
pthread_key_t MakeKeptKey() {
  pthread_key_t key;
  (void)pthread_key_create(&key, FoldKeptCounts);
  return key;
}

}  // namespace

constinit thread_local KeptCounts tKeptCounts{};

void KeepForGood(Object *o) {
  std::lock_guard<std::mutex> lock(gKeptLock);
  if (o->life != Life::kPlatformOwned || gKeptUsed == kKeptSlots) return;
  o->keptSlot = static_cast<uint16_t>(gKeptUsed);
  gKeptObjects[gKeptUsed++] = o;
  o->life = Life::kKept;
}

void CountKeptSlowly(Object *o, long change) {
  KeptCounts &t = tKeptCounts;
  if (t.ended) {  // after the thread's table went, from another thread-end destructor
    o->refs.fetch_add(change, std::memory_order_relaxed);
    return;
  }
  auto *table = new std::atomic<long>[kKeptSlots]();
  {
    std::lock_guard<std::mutex> lock(gKeptLock);
    Tables().push_back(table);
  }
  static const pthread_key_t key = MakeKeptKey();
  (void)pthread_setspecific(key, table);
  t.table = table;
  CountKept(o, change);
}

long KeptRetainCount(const Object *o) {
  std::lock_guard<std::mutex> lock(gKeptLock);
  long count = o->refs.load(std::memory_order_relaxed);
  for (const std::atomic<long> *table : Tables()) count += table[o->keptSlot].load(std::memory_order_relaxed);
  return count;
}

}  // namespace mp
