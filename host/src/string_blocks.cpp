// Host string blocks: a record with its text inline, recycled through size-class free lists
// so that the entries do not reach malloc on the hot path.
#include <pthread.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <new>
#include <vector>

#include "host/detail/short_paths.h"

namespace host::detail {

// Block sizes 128 bytes to 64 KiB; a block holds the record, the length byte, the text and a NUL.
constexpr size_t kSmallestBlock = 128;  // TakeBlock finds the class from this by bit width
static_assert(kSmallestBlock == size_t{1} << 7);
static_assert(kSmallestBlock == kSmallBlock);
__thread ThreadState tThread __attribute__((tls_model("initial-exec")));
std::atomic<long> gLiveOrSmallFree{0};

namespace {

// The threads listed, for the counts summed over them; and the counts of threads gone.
struct ListedThread {
  FreeLists *lists;
  ThreadCounters *counters;
};
std::mutex &ThreadsLock() {
  static auto *lock = new std::mutex();
  return *lock;
}
std::vector<ListedThread> &Threads() {  // under ThreadsLock
  static auto *threads = new std::vector<ListedThread>();
  return *threads;
}
int gKeepLimit = kKeepPerClass;  // under ThreadsLock
ThreadCounters gEndedCounters;   // under ThreadsLock

void Add(ThreadCounters &sum, const ThreadCounters &c) {
  sum.countedBefore += c.countedBefore + (c.countdownFrom - c.allocationCountdown);
  sum.scanned += c.scanned;
  for (size_t i = 0; i < std::size(c.shortPathHits); ++i) sum.shortPathHits[i] += c.shortPathHits[i];
}

// A thread ends: its blocks back to malloc, its counts kept. A string freed later on it (by
// another thread-exit routine) lists it again, and this runs again.
void ThreadEnds(void *) {
  FreeLists &lists = tThread.lists;
  for (int c = 0; c < kClasses; ++c) {
    while (StringRecord *r = lists.heads[c]) {
      lists.heads[c] = r->next;
      std::free(r);
    }
    if (c == 0) gLiveOrSmallFree -= BlocksOnList(lists, 0);
    lists.room[c] = lists.keep;
  }
  std::lock_guard<std::mutex> guard(ThreadsLock());
  auto &threads = Threads();
  threads.erase(std::remove_if(threads.begin(), threads.end(),
                               [&](const ListedThread &t) { return t.lists == &lists; }),
                threads.end());
  Add(gEndedCounters, tThread.counters);
  tThread.counters = ThreadCounters{};
  SetKeep(lists, 0);
  lists.listed = false;
}

pthread_key_t MakeExitKey() {
  pthread_key_t key;
  if (pthread_key_create(&key, ThreadEnds) != 0) std::abort();
  return key;
}
const pthread_key_t gExitKey = MakeExitKey();

}  // namespace

[[gnu::noinline]] void ListThread() {
  std::lock_guard<std::mutex> guard(ThreadsLock());
  Threads().push_back(ListedThread{&tThread.lists, &tThread.counters});
  SetKeep(tThread.lists, gKeepLimit);
  tThread.lists.listed = true;
  (void)pthread_setspecific(gExitKey, &tThread.lists);
}

void SetKeepLimit(int limit) {
  std::lock_guard<std::mutex> guard(ThreadsLock());
  gKeepLimit = limit;
  for (ListedThread &t : Threads()) SetKeep(*t.lists, limit);
}

long SmallBlocksOnLists() {
  std::lock_guard<std::mutex> guard(ThreadsLock());
  long n = 0;
  for (const ListedThread &t : Threads()) n += BlocksOnList(*t.lists, 0);
  return n;
}

ThreadCounters SumOfCounters() {
  std::lock_guard<std::mutex> guard(ThreadsLock());
  ThreadCounters sum = gEndedCounters;
  for (const ListedThread &t : Threads()) Add(sum, *t.counters);
  if (!tThread.lists.listed) Add(sum, tThread.counters);  // this thread's, listed or not
  return sum;
}

static size_t BlockSize(int sizeClass) {
  return kSmallestBlock << sizeClass;
}
static uint32_t ClassCapacity(int sizeClass) {
  return static_cast<uint32_t>(BlockSize(sizeClass) - sizeof(StringRecord) - 2);
}

// Off the hot path, so that Allocate and Release stay small enough to need few registers.
// Out of memory is not a condition the entries can report: as operator new does, the
// program's new handler is asked (rbhost's ends the run with a message), else it aborts.
[[gnu::noinline]] static StringRecord *NewBlock(size_t bytes) {
  for (;;) {
    if (auto *r = static_cast<StringRecord *>(std::malloc(bytes))) return r;
    std::new_handler handler = std::get_new_handler();
    if (!handler) std::abort();
    handler();
  }
}

// A block as the lists keep it: its own storage, one user, nothing rare.
static void Ready(StringRecord *r, uint8_t sizeClass, uint32_t capacity) {
  r->pub.hostWord0 = 0;
  r->pub.buffer = reinterpret_cast<unsigned char *>(r + 1);
  r->pub.hostWord2 = 0;
  r->flags = ClassFlags(sizeClass);
  r->shapeKey = kNoShape;
  r->form = 0;
  r->capacity = capacity;
  r->block = r;
  r->users = 1;
}

StringRecord *NewSmallBlock() {
  StringRecord *r = NewBlock(kSmallestBlock);
  Ready(r, 0, ClassCapacity(0));
  return r;
}

StringRecord *TakeBlock(uint32_t capacity) {
  StringRecord *r = nullptr;
  uint8_t sizeClass = kBigClass;
  // The smallest block that holds it: a power of two from 128 bytes, found without a loop.
  size_t block = sizeof(StringRecord) + size_t{capacity} + 2;
  if (block <= BlockSize(kClasses - 1)) {
    int width = std::bit_width(block - 1);
    sizeClass = static_cast<uint8_t>(width > 7 ? width - 7 : 0);
  }
  FreeLists &lists = tThread.lists;
  if (!lists.listed) ListThread();
  if (sizeClass != kBigClass) {
    r = lists.heads[sizeClass];
    if (r) {
      lists.heads[sizeClass] = r->next;
      ++lists.room[sizeClass];
      if (sizeClass == 0) --gLiveOrSmallFree;
      return r;
    }
    capacity = ClassCapacity(sizeClass);
    r = NewBlock(BlockSize(sizeClass));
  } else {
    r = NewBlock(sizeof(StringRecord) + size_t{capacity} + 2);
  }
  if (!r) std::abort();  // NewBlock never answers null; this tells the analysers so
  Ready(r, sizeClass, capacity);
  return r;
}

void GiveBack(StringRecord *r) {
  uint8_t sizeClass = SizeClass(r);
  FreeLists &lists = tThread.lists;
  if (!lists.listed) ListThread();
  if (sizeClass != kBigClass && lists.room[sizeClass] > 0) {
    Ready(r, sizeClass, ClassCapacity(sizeClass));
    r->next = lists.heads[sizeClass];
    lists.heads[sizeClass] = r;
    --lists.room[sizeClass];
    if (sizeClass == 0) ++gLiveOrSmallFree;
    return;
  }
  std::free(r);
}

StringRecord *AllocateSlow(uint32_t capacity, uint32_t encoding) {
  StringRecord *r = TakeBlock(capacity);
  r->refs = 1;
  r->encoding = encoding;
  r->shapeKey = kNoShape;
  ++gLiveOrSmallFree;
  if (gLedgerOn) [[unlikely]]
    OnCreate(r);
  return r;
}

void FreeSlow(StringRecord *r) {
  --gLiveOrSmallFree;
  if (gLedgerOn) [[unlikely]] {
    KeepDead(r);
    return;
  }
  GiveBack(r);
}

void FreeSlowOverFull(StringRecord *r) {
  ++tThread.lists.room[0];
  FreeSlow(r);
}

REALstring MakeString(std::string_view bytes, uint32_t encoding) {
  auto n = static_cast<uint32_t>(bytes.size());
  StringRecord *r = AllocateUnset(n, encoding);
  CopyBytes(r->pub.buffer + 1, reinterpret_cast<const unsigned char *>(bytes.data()), n);
  SetLength(r, n);
  return &r->pub;
}

}  // namespace host::detail
