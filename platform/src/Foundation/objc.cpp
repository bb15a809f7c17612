// The message dispatcher: classes, selectors, autorelease pools and the user-defaults object.
#include <Foundation/Foundation.h>
#include <MacPlatform/Settings.h>
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "mp/cf_types.h"
#include "mp/state.h"
#include "mp/user_defaults.h"

namespace mp {
namespace {
// What a selector does to one kind of receiver; key is the argument of the reads, unset for the
// rest. The send hands its own arguments on, so it jumps to one without moving them.
using Implementation = id (*)(Object *receiver, SEL op, const void *key);

// The kinds of receiver, by Object::receiverKind: each answers a selector its own way, as a
// class answers with its own methods, so an implementation tests no type.
enum ReceiverKind : uint8_t {
  kAnyObject,  // every Core Foundation object
  kPoolClass,
  kDefaultsClass,
  kPoolObject,
  kDefaultsObject,
  kReceiverKinds
};
}  // namespace
}  // namespace mp

// A selector carries an implementation for each kind of receiver, so a send is one indirect
// jump, with no search and no flag to test: the plain ones, or while the event log is on, the
// one that logs first and then runs the plain one.
struct objc_selector {
  constexpr objc_selector(const char *n, const mp::Implementation (&answers)[mp::kReceiverKinds],
                          bool reads = false)
      : name(n), readsKey(reads) {
    for (size_t k = 0; k < mp::kReceiverKinds; ++k) current[k] = plain[k] = answers[k];
  }
  // First, so that a send indexes it with no offset. Read and switched through atomic_ref.
  mp::Implementation current[mp::kReceiverKinds] = {};
  const char *name;
  mp::Implementation plain[mp::kReceiverKinds] = {};
  bool readsKey;  // objectForKey: and stringForKey:, the sends with an argument, for the log
};

namespace mp {
namespace {

struct ClassObject : Object {
  ClassObject(const char *n, ReceiverKind kind) : Object(kTypeClass), name(n) {
    receiverKind = kind;
    MakeImmortal(this);
  }
  const char *name;
};

struct UserDefaultsObject : Object {
  UserDefaultsObject() : Object(kTypeUserDefaults) {
    receiverKind = kDefaultsObject;
    MakeImmortal(this);
  }
};

// A reader's pool holds one or two items: those sit in the pool itself, more go to the heap.
struct Pool : Object {
  Pool() : Object(kTypePool) { receiverKind = kPoolObject; }
  static constexpr size_t kInlineItems = 4;
  size_t count = 0;  // items: the first kInlineItems inline, the rest in moreItems
  // The pool pushed before this one while on the stack (null at the bottom); itself while off
  // it, so that pushing and taking off write no flag.
  Pool *below = this;
  Object *inlineItems[kInlineItems] = {};
  std::vector<Object *> moreItems;

  // The item added last, or null when empty.
  Object *TakeLast() {
    if (count == 0) return nullptr;
    if (--count < kInlineItems) return inlineItems[count];
    Object *o = moreItems.back();
    moreItems.pop_back();
    return o;
  }
  bool OnStack() const { return below != this; }
};

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MP_NO_POOL_REUSE 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MP_NO_POOL_REUSE 1
#endif

ClassObject gPoolClass("NSAutoreleasePool", kPoolClass);
ClassObject gDefaultsClass("NSUserDefaults", kDefaultsClass);
UserDefaultsObject gDefaults;
// A reader makes and drops one pool per call: keep a few for reuse instead of the heap. A plain
// array, not a vector: it has no destructor, so spares stay reachable at exit, not leaked.
constexpr size_t kSparePoolLimit = 8;

// Each thread's pools, as the system keeps them. Initial-exec: the library is linked at start by
// every program that uses it (or loaded with the plug-in into the static TLS space glibc keeps
// for that), so a pool costs no __tls_get_addr call; trivial, so no guard on the way.
// A pool's refs is 0 from the time it ends (a late message to it does nothing).
struct ThreadPools {
  Pool *top;  // innermost pool on this thread's stack
  // The spare put away last, which the next alloc takes: a reader's one pool goes there and
  // back with no count or limit to check. kSlotClosed until the thread is listed (or where no
  // spares are kept), kSlotEmpty when it holds none, else the pool, counted as a spare.
  uintptr_t waiting;
  Pool *spares[kSparePoolLimit];
  // Written by this thread alone with plain stores, read by MPLivePoolCount: no locked
  // instruction per pool. The live pools are those made less those deleted and those kept as
  // spares, summed over the threads (a pool may end on another thread than the one that made it).
  size_t spareCount;
  long made;          // pools this thread made, less those it deleted
  size_t spareLimit;  // 0 until listed, so that a thread keeps spares only once it is listed
  bool listed;        // in gThreads, with the thread-exit hook set
};
[[gnu::tls_model("initial-exec")]] thread_local ThreadPools tPools;
constexpr uintptr_t kSlotClosed = 0, kSlotEmpty = 1;
// The pool in the slot, or null for either mark (no object lies at address 0 or 1).
Pool *Waiting(uintptr_t slot) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the slot holds an address a pool's own cast gave
  return slot > kSlotEmpty ? reinterpret_cast<Pool *>(slot) : nullptr;
}

// The threads that made or ended a pool, and what the finished ones left in the count.
std::mutex gThreadsLock;
long gFinishedLive = 0;
std::vector<ThreadPools *> &Threads() {
  static auto *threads = new std::vector<ThreadPools *>();  // never freed: threads may end after exit
  return *threads;
}

template <class T>
void StoreOwn(T &field, T value) {  // a field of this thread's that another thread reads
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}
template <class T>
T LoadAny(T &field) {
  return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}
long Live(ThreadPools &t) {
  const long waiting = Waiting(LoadAny(t.waiting)) != nullptr ? 1 : 0;
  return LoadAny(t.made) - static_cast<long>(LoadAny(t.spareCount)) - waiting;
}

// Frees a finished thread's spares and takes it off the list. Pools still on its stack are
// its own leak, as on the system.
void ReleaseSpares(void *pools) {
  auto *t = static_cast<ThreadPools *>(pools);
  std::lock_guard<std::mutex> guard(gThreadsLock);
  if (Pool *p = Waiting(t->waiting)) {
    delete p;
    StoreOwn(t->made, t->made - 1);
  }
  StoreOwn(t->waiting, kSlotClosed);
  while (t->spareCount > 0) {
    delete t->spares[t->spareCount - 1];
    StoreOwn(t->spareCount, t->spareCount - 1);
    StoreOwn(t->made, t->made - 1);
  }
  gFinishedLive += Live(*t);
  StoreOwn(t->made, 0L);
  std::erase(Threads(), t);
  t->spareLimit = 0;
  t->listed = false;
}
pthread_key_t MakeExitKey() {
  pthread_key_t key;
  (void)pthread_key_create(&key, ReleaseSpares);
  return key;
}
const pthread_key_t gThreadExitKey = MakeExitKey();

#ifndef MP_NO_POOL_REUSE
constexpr size_t kSparesKept = kSparePoolLimit;
#else
constexpr size_t kSparesKept = 0;  // under the sanitizer a late message to a pool must be seen
#endif

void ListThread(ThreadPools &t) {
  if (t.listed) return;
  std::lock_guard<std::mutex> guard(gThreadsLock);
  t.listed = true;
  t.spareLimit = kSparesKept;
  StoreOwn(t.waiting, kSparesKept > 0 ? kSlotEmpty : kSlotClosed);
  Threads().push_back(&t);
  (void)pthread_setspecific(gThreadExitKey, &t);
}

[[gnu::noinline]] Pool *MakePool() {
  ThreadPools &t = tPools;
  ListThread(t);
  PlatformOwnedScope owned;
  auto *p = new Pool();
  StoreOwn(t.made, t.made + 1);
  return p;
}

[[gnu::noinline]] Pool *TakeSpareOrMake() {
  ThreadPools &t = tPools;
  const size_t n = t.spareCount;
  if (n == 0) return MakePool();
  Pool *p = t.spares[n - 1];
  StoreOwn(t.spareCount, n - 1);
  p->refs.store(1, std::memory_order_relaxed);
  return p;
}

// The waiting spare of this thread's, another, or a new one.
inline Pool *NewPool() {
  ThreadPools &t = tPools;
  Pool *p = Waiting(t.waiting);
  if (p == nullptr) [[unlikely]]
    return TakeSpareOrMake();
  StoreOwn(t.waiting, kSlotEmpty);
  p->refs.store(1, std::memory_order_relaxed);
  return p;
}

// Kept as a spare once the thread is listed (the exit hook frees spares) and has room, else
// deleted.
[[gnu::noinline]] id FreePoolSlowly(Pool *p) {
  ThreadPools &t = tPools;
  ListThread(t);
  if (t.waiting == kSlotEmpty) {
    StoreOwn(t.waiting, reinterpret_cast<uintptr_t>(p));
    return nil;
  }
  if (t.spareCount < t.spareLimit) {
    t.spares[t.spareCount] = p;
    StoreOwn(t.spareCount, t.spareCount + 1);
    return nil;
  }
  delete p;
  StoreOwn(t.made, t.made - 1);
  return nil;
}

// A pool off the stack and empty. Nil, so that a send's last act can be this call.
inline id FreePool(Pool *p) {
  ThreadPools &t = tPools;
  p->refs.store(0, std::memory_order_relaxed);
  if (t.waiting != kSlotEmpty) [[unlikely]]
    return FreePoolSlowly(p);
  StoreOwn(t.waiting, reinterpret_cast<uintptr_t>(p));
  return nil;
}

id AsId(const void *p) {
  return reinterpret_cast<id>(const_cast<void *>(p));
}

// Takes a pool off the stack, emptied: its items are released in the reverse order they came
// in, and one may autorelease more, into the pool now on top.
void Unstack(Pool *top) {
  tPools.top = top->below;
  top->below = top;
  while (Object *o = top->TakeLast()) Release(o);
}

// Empties the pool, and every pool pushed after it, then frees them.
[[gnu::noinline]] id DestroyPool(Pool *p) {
  if (p->OnStack()) {
    Pool *q = tPools.top;
    while (q != nullptr && q != p) q = q->below;
    if (q == nullptr) return nil;  // on another thread's stack: only that thread may end it
    while (tPools.top != p) {
      Pool *top = tPools.top;
      Unstack(top);
      FreePool(top);
    }
    Unstack(p);
  }
  return FreePool(p);
}

// Into the innermost pool; o is returned, so that a caller's last act can be this call.
[[gnu::noinline]] Object *AutoreleaseMore(Pool *top, Object *o) {
  top->moreItems.push_back(o);
  ++top->count;
  return o;
}
inline Object *Autorelease(Object *o) {
  Pool *top = tPools.top;
  if (top == nullptr) return o;  // no pool: the reference is kept for good, as the system does
  if (top->count < Pool::kInlineItems) {
    top->inlineItems[top->count++] = o;
    return o;
  }
  return AutoreleaseMore(top, o);
}

// The implementations, each for the kinds of receiver its selector's table gives it. Classes
// answer alloc and standardUserDefaults only; every object answers retain, release and
// autorelease; pools answer init and drain; the defaults object answers the reads. Anything
// else answers nil.

// The paths a reader takes are laid out straight, with no jump taken: a name's six sends go
// through them, and on this hardware the jumps cost more than the instructions.

id Nothing(Object *, SEL, const void *) {
  return nil;
}

id Itself(Object *o, SEL, const void *) {
  return AsId(o);
}

id Alloc(Object *, SEL, const void *) {
  return AsId(static_cast<Object *>(NewPool()));
}

id InitPool(Object *o, SEL, const void *) {
  auto *p = static_cast<Pool *>(o);
  if (!p->OnStack()) [[likely]] {
    p->below = tPools.top;
    tPools.top = p;
  }
  return AsId(o);
}

id StandardUserDefaults(Object *, SEL, const void *) {
  return AsId(RefreshedUserDefaults(static_cast<Object *>(&gDefaults)));
}

id RetainObject(Object *o, SEL, const void *) {
  Retain(o);
  return AsId(o);
}

// release, and drain of a pool. The innermost pool, empty, as a reader's is, is put away here
// with no call; the rest is DestroyPool's. A pool is its thread's: its last reference goes with
// a plain store, no locked instruction.
[[gnu::noinline]] id ReleaseRetainedPool(Pool *p) {
  if (p->refs.load(std::memory_order_relaxed) <= 0) return nil;  // ended
  if (p->refs.fetch_sub(1, std::memory_order_acq_rel) > 1) return nil;
  return DestroyPool(p);
}
id ReleasePool(Object *o, SEL, const void *) {
  auto *p = static_cast<Pool *>(o);
  if (p->refs.load(std::memory_order_relaxed) != 1) [[unlikely]]
    return ReleaseRetainedPool(p);
  ThreadPools &t = tPools;
  if (p != t.top || p->count != 0) [[unlikely]]
    return DestroyPool(p);
  t.top = p->below;
  p->below = p;
  return FreePool(p);
}

[[gnu::noinline]] id DestroyObject(Object *o) {
  Destroy(o);
  return nil;
}

id ReleaseObject(Object *o, SEL, const void *) {
  return Unreference(o) ? DestroyObject(o) : nil;
}

id AutoreleaseObject(Object *o, SEL, const void *) {
  return AsId(Autorelease(o));
}

// A read hands out the snapshot's own object, borrowed: the snapshot keeps every value it
// has handed out for good, so the value stays valid past the reader's pool and any rebuild,
// as an autoreleased one would; the pool stays empty, and the read costs no reference.
inline id ReadDefault(const void *key, bool wantString) {
  const void *found = UserDefaultsValue(key);
  if (!found) [[unlikely]]
    return nil;
  auto *v = static_cast<Object *>(const_cast<void *>(found));
  if (wantString && v->type != kTypeString) return nil;
  return AsId(v);
}

id ObjectForKey(Object *, SEL, const void *key) {
  return ReadDefault(key, false);
}

id StringForKey(Object *, SEL, const void *key) {
  return ReadDefault(key, true);
}

// Out of line and cold, so a message that logs nothing sets up no strings.
[[gnu::cold, gnu::noinline]] void Log(const char *a, const char *b = nullptr) {
  std::string e = "objc ";
  e += a;
  if (b != nullptr && *b != '\0') e += ' ', e += b;
  LogEvent(std::move(e));
}

// The line a message leaves in the event log: a class's with its name, a read with its key;
// a read sent to an object that is neither leaves none.
[[gnu::cold, gnu::noinline]] id SendLogged(Object *o, SEL op, const void *key) {
  const uint8_t kind = o->receiverKind;
  if (kind == kPoolClass || kind == kDefaultsClass) {
    Log(static_cast<const ClassObject *>(o)->name, op->name);
  } else if (!op->readsKey) {
    Log(op->name);
  } else if (kind == kDefaultsObject) {
    auto *k = As<String>(key, kTypeString);
    Log(op->name, k ? Utf16ToUtf8(k->text).c_str() : "(not a string)");
  }
  return op->plain[kind](o, op, key);
}

// The messages the platform answers, as fixed objects; sel_registerName hands these out for
// their names. Answers by kind of receiver: any object, the pool class, the defaults class, a
// pool, the defaults object.
constinit objc_selector gSelectors[] = {
    {"alloc", {Nothing, Alloc, Nothing, Nothing, Nothing}},
    {"init", {Itself, Nothing, Nothing, InitPool, Itself}},
    {"release", {ReleaseObject, Nothing, Nothing, ReleasePool, Nothing}},
    {"drain", {Nothing, Nothing, Nothing, ReleasePool, Nothing}},
    {"retain", {RetainObject, Nothing, Nothing, RetainObject, Itself}},
    {"autorelease", {AutoreleaseObject, Nothing, Nothing, Itself, AutoreleaseObject}},
    {"standardUserDefaults", {Nothing, Nothing, StandardUserDefaults, Nothing, Nothing}},
    {"objectForKey:", {Nothing, Nothing, Nothing, Nothing, ObjectForKey}, true},
    {"stringForKey:", {Nothing, Nothing, Nothing, Nothing, StringForKey}, true}};
constexpr Implementation kNotUnderstood[kReceiverKinds] = {Nothing, Nothing, Nothing, Nothing, Nothing};

// Other names get a selector of their own, kept for the life of the process; the lock also
// keeps every selector's implementations in step with the event log.
std::mutex gSelectorsLock;
std::unordered_map<std::string, objc_selector *> &RegisteredSelectors() {
  static auto *table = new std::unordered_map<std::string, objc_selector *>();
  return *table;
}

void MatchToEventLog(objc_selector &s, bool logged) {
  for (size_t k = 0; k < kReceiverKinds; ++k) {
    const Implementation now = logged ? SendLogged : s.plain[k];
    std::atomic_ref<Implementation>(s.current[k]).store(now, std::memory_order_relaxed);
  }
}

}  // namespace

// The flag is read under the lock, so that of two threads turning the log on and off the
// selectors end as the flag does.
void MatchSendsToEventLog() {
  std::lock_guard<std::mutex> guard(gSelectorsLock);
  const bool logged = EventLogOn();
  for (objc_selector &s : gSelectors) MatchToEventLog(s, logged);
  for (auto &[name, s] : RegisteredSelectors()) MatchToEventLog(*s, logged);
}

}  // namespace mp

using namespace mp;

extern "C" {

Class objc_getClass(const char *name) {
  if (!name) return nullptr;
  if (std::strcmp(name, gPoolClass.name) == 0)
    return reinterpret_cast<Class>(static_cast<Object *>(&gPoolClass));
  if (std::strcmp(name, gDefaultsClass.name) == 0)
    return reinterpret_cast<Class>(static_cast<Object *>(&gDefaultsClass));
  return nullptr;
}

SEL sel_registerName(const char *name) {
  if (!name) return nullptr;
  for (const objc_selector &known : gSelectors)
    if (std::strcmp(known.name, name) == 0) return &known;
  std::lock_guard<std::mutex> guard(gSelectorsLock);
  auto &table = RegisteredSelectors();
  auto it = table.find(name);
  if (it != table.end()) return it->second;
  auto *text = new std::string(name);
  auto *sel = new objc_selector(text->c_str(), kNotUnderstood);
  MatchToEventLog(*sel, EventLogOn());
  table.emplace(*text, sel);
  return sel;
}

// The send hands its arguments on as they came, the way the system's does. A variadic call
// puts them where a plain call would on these two conventions, so the definition takes the one
// argument a send may carry as a plain parameter: no va_list, and the implementation is a
// tail call. A send without one leaves it unset, and only the reads look at it. As on the
// system, the receiver is nil or an object and the selector one that sel_registerName gave: a
// send tests the receiver for nil and nothing else, and jumps.
#if !defined(__x86_64__) && !defined(__aarch64__)
#error "objc_msgSend is defined for calling conventions that pass variadic arguments as plain ones"
#endif
id MPMessageSend(id self, SEL op, const void *argument) __asm__("objc_msgSend");
id MPMessageSend(id self, SEL op, const void *argument) {
  if (!self) return nil;
  auto *o = reinterpret_cast<Object *>(self);
  auto &current = const_cast<Implementation &>(op->current[o->receiverKind]);
  return std::atomic_ref<Implementation>(current).load(std::memory_order_relaxed)(o, op, argument);
}

long MPLivePoolCount(void) {
  std::lock_guard<std::mutex> guard(gThreadsLock);
  long live = gFinishedLive;
  for (ThreadPools *t : Threads()) live += Live(*t);
  return live;
}

}  // extern "C"
