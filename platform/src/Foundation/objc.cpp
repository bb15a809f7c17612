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
// What a selector does, whatever receives it; key is the argument of the reads, null for the rest.
using Implementation = id (*)(Object *receiver, const void *key);
}  // namespace
}  // namespace mp

// A selector carries its implementation, so a send is one indirect call, with no search.
struct objc_selector {
  const char *name;
  mp::Implementation implementation;
  bool readsKey;  // objectForKey: and stringForKey:, the sends with an argument, for the log
};

namespace mp {
namespace {

struct ClassObject : Object {
  explicit ClassObject(const char *n) : Object(kTypeClass), name(n) { MakeImmortal(this); }
  const char *name;
};

struct UserDefaultsObject : Object {
  UserDefaultsObject() : Object(kTypeUserDefaults) { MakeImmortal(this); }
};

// A reader's pool holds one or two items: those sit in the pool itself, more go to the heap.
struct Pool : Object {
  Pool() : Object(kTypePool) {}
  static constexpr size_t kInlineItems = 4;
  size_t count = 0;       // items: the first kInlineItems inline, the rest in moreItems
  Pool *below = nullptr;  // the pool pushed before this one, while on the stack
  bool onStack = false;
  bool alive = true;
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
};

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MP_NO_POOL_REUSE 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MP_NO_POOL_REUSE 1
#endif

ClassObject gPoolClass("NSAutoreleasePool");
ClassObject gDefaultsClass("NSUserDefaults");
UserDefaultsObject gDefaults;
// A reader makes and drops one pool per call: keep a few for reuse instead of the heap. A plain
// array, not a vector: it has no destructor, so spares stay reachable at exit, not leaked.
constexpr size_t kSparePoolLimit = 8;

// Each thread's pools, as the system keeps them. Initial-exec: the library is linked at start by
// every program that uses it (or loaded with the plug-in into the static TLS space glibc keeps
// for that), so a pool costs no __tls_get_addr call; trivial, so no guard on the way.
struct ThreadPools {
  Pool *top;  // innermost pool on this thread's stack
  Pool *spares[kSparePoolLimit];
  size_t spareCount;
  bool listed;  // in gThreads, with the thread-exit hook set
  // Pools this thread made less those it ended (a pool may end on another thread). Written by
  // this thread alone with plain stores, read by MPLivePoolCount: no locked instruction per pool.
  long live;
};
[[gnu::tls_model("initial-exec")]] thread_local ThreadPools tPools;

// The threads that made or ended a pool, and what the finished ones left in the count.
std::mutex gThreadsLock;
long gFinishedLive = 0;
std::vector<ThreadPools *> &Threads() {
  static auto *threads = new std::vector<ThreadPools *>();  // never freed: threads may end after exit
  return *threads;
}

void AddLive(ThreadPools &t, long n) {
  std::atomic_ref<long> live(t.live);
  live.store(live.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

// Frees a finished thread's spares and takes it off the list. Pools still on its stack are
// its own leak, as on the system.
void ReleaseSpares(void *pools) {
  auto *t = static_cast<ThreadPools *>(pools);
  while (t->spareCount > 0) delete t->spares[--t->spareCount];
  std::lock_guard<std::mutex> guard(gThreadsLock);
  std::atomic_ref<long> live(t->live);
  gFinishedLive += live.load(std::memory_order_relaxed);
  live.store(0, std::memory_order_relaxed);
  std::erase(Threads(), t);
  t->listed = false;
}
pthread_key_t MakeExitKey() {
  pthread_key_t key;
  (void)pthread_key_create(&key, ReleaseSpares);
  return key;
}
const pthread_key_t gThreadExitKey = MakeExitKey();

[[gnu::noinline]] void ListThread(ThreadPools &t) {
  std::lock_guard<std::mutex> guard(gThreadsLock);
  t.listed = true;
  Threads().push_back(&t);
  (void)pthread_setspecific(gThreadExitKey, &t);
}

[[gnu::noinline]] Pool *MakePool() {
  PlatformOwnedScope owned;
  return new Pool();
}

inline Pool *NewPool() {
  ThreadPools &t = tPools;
  if (!t.listed) [[unlikely]]
    ListThread(t);
  AddLive(t, 1);
  if (t.spareCount == 0) return MakePool();
  Pool *p = t.spares[--t.spareCount];
  p->refs.store(1, std::memory_order_relaxed);
  p->alive = true;
  return p;
}

[[gnu::noinline]] void DeletePool(Pool *p) {
  delete p;
}

// A pool off the stack and empty.
inline void FreePool(Pool *p) {
  ThreadPools &t = tPools;
  if (!t.listed) [[unlikely]]
    ListThread(t);
  AddLive(t, -1);
  p->alive = false;
#ifndef MP_NO_POOL_REUSE  // under the sanitizer a late message to a pool must be seen
  // The exit hook frees spares (a pool made on one thread may end on another).
  if (t.spareCount < kSparePoolLimit) {
    t.spares[t.spareCount++] = p;
    return;
  }
#endif
  DeletePool(p);
}

id AsId(const void *p) {
  return reinterpret_cast<id>(const_cast<void *>(p));
}

// Takes a pool off the stack, emptied: its items are released in the reverse order they came
// in, and one may autorelease more, into the pool now on top.
void Unstack(Pool *top) {
  tPools.top = top->below;
  top->onStack = false;
  while (Object *o = top->TakeLast()) Release(o);
}

// Empties the pool, and every pool pushed after it, then frees them.
[[gnu::noinline]] void DestroyPool(Pool *p) {
  if (p->onStack) {
    Pool *q = tPools.top;
    while (q != nullptr && q != p) q = q->below;
    if (q == nullptr) return;  // on another thread's stack: only that thread may end it
    while (tPools.top != p) {
      Pool *top = tPools.top;
      Unstack(top);
      FreePool(top);
    }
    Unstack(p);
  }
  FreePool(p);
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

// The implementations. Classes answer alloc and standardUserDefaults only; every object
// answers retain, release and autorelease; pools answer init and drain; the defaults object
// answers the reads. Anything else answers nil.

id Alloc(Object *o, const void *) {
  return o == &gPoolClass ? AsId(static_cast<Object *>(NewPool())) : nil;
}

id Init(Object *o, const void *) {
  if (o->type == kTypePool) {
    auto *p = static_cast<Pool *>(o);
    if (!p->onStack) {
      p->onStack = true;
      p->below = tPools.top;
      tPools.top = p;
    }
  }
  return o->type == kTypeClass ? nil : AsId(o);
}

id StandardUserDefaults(Object *o, const void *) {
  if (o != &gDefaultsClass) return nil;
  RefreshUserDefaults();
  return AsId(static_cast<Object *>(&gDefaults));
}

id RetainObject(Object *o, const void *) {
  if (o->type == kTypeClass) return nil;
  Retain(o);
  return AsId(o);
}

// release, and drain of a pool. The innermost pool holding one item or none, as a reader's
// does, is emptied and put away here. A pool is its thread's: its last reference goes with a
// plain store, no locked instruction.
inline id ReleasePool(Pool *p) {
  if (!p->alive) return nil;
  if (p->refs.load(std::memory_order_relaxed) > 1) {
    if (p->refs.fetch_sub(1, std::memory_order_acq_rel) > 1) return nil;
  } else {
    p->refs.store(0, std::memory_order_relaxed);
  }
  if (p != tPools.top || p->count > 1) {
    DestroyPool(p);
    return nil;
  }
  tPools.top = p->below;
  p->onStack = false;
  if (p->count != 0) {  // off the stack, so nothing more comes into it meanwhile
    p->count = 0;
    Release(p->inlineItems[0]);
  }
  FreePool(p);
  return nil;
}

id ReleaseObject(Object *o, const void *) {
  if (o->type == kTypePool) return ReleasePool(static_cast<Pool *>(o));
  if (o->type != kTypeClass) Release(o);
  return nil;
}

id Drain(Object *o, const void *) {
  return o->type == kTypePool ? ReleasePool(static_cast<Pool *>(o)) : nil;
}

id AutoreleaseObject(Object *o, const void *) {
  if (o->type == kTypeClass) return nil;
  return AsId(o->type == kTypePool ? o : Autorelease(o));
}

// A read hands out the snapshot's own object, borrowed: the snapshot keeps every value it
// has handed out for good, so the value stays valid past the reader's pool and any rebuild,
// as an autoreleased one would; the pool stays empty, and the read costs no reference.
inline id ReadDefault(Object *o, const void *key, bool wantString) {
  if (o->type != kTypeUserDefaults) return nil;
  const void *found = UserDefaultsValue(key);
  if (!found) return nil;
  auto *v = static_cast<Object *>(const_cast<void *>(found));
  if (wantString && v->type != kTypeString) return nil;
  return AsId(v);
}

id ObjectForKey(Object *o, const void *key) {
  return ReadDefault(o, key, false);
}

id StringForKey(Object *o, const void *key) {
  return ReadDefault(o, key, true);
}

id NotUnderstood(Object *, const void *) {
  return nil;
}

// The messages the platform answers, as fixed objects; sel_registerName hands these out for
// their names.
constexpr objc_selector kSelectors[] = {{"alloc", Alloc, false},
                                        {"init", Init, false},
                                        {"release", ReleaseObject, false},
                                        {"drain", Drain, false},
                                        {"retain", RetainObject, false},
                                        {"autorelease", AutoreleaseObject, false},
                                        {"standardUserDefaults", StandardUserDefaults, false},
                                        {"objectForKey:", ObjectForKey, true},
                                        {"stringForKey:", StringForKey, true}};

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
  if (o->type == kTypeClass) {
    Log(static_cast<const ClassObject *>(o)->name, op->name);
  } else if (!op->readsKey) {
    Log(op->name);
  } else if (o->type == kTypeUserDefaults) {
    auto *k = As<String>(key, kTypeString);
    Log(op->name, k ? Utf16ToUtf8(k->text).c_str() : "(not a string)");
  }
  return op->implementation(o, key);
}

}  // namespace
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
  for (const objc_selector &known : kSelectors)
    if (std::strcmp(known.name, name) == 0) return &known;
  // Other names get a selector of their own, kept for the life of the process.
  static auto *table = new std::unordered_map<std::string, objc_selector *>();
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  auto it = table->find(name);
  if (it != table->end()) return it->second;
  auto *text = new std::string(name);
  auto *sel = new objc_selector{text->c_str(), NotUnderstood, false};
  table->emplace(*text, sel);
  return sel;
}

// The send hands its arguments on as they came, the way the system's does. A variadic call
// puts them where a plain call would on these two conventions, so the definition takes the one
// argument a send may carry as a plain parameter: no va_list, and the implementation is a
// tail call. A send without one leaves it unset, and only the reads look at it.
#if !defined(__x86_64__) && !defined(__aarch64__)
#error "objc_msgSend is defined for calling conventions that pass variadic arguments as plain ones"
#endif
id MPMessageSend(id self, SEL op, const void *argument) __asm__("objc_msgSend");
id MPMessageSend(id self, SEL op, const void *argument) {
  Object *o = AsObject(self);
  if (!o || !op) return nil;
  if (EventLogOn()) return SendLogged(o, op, argument);
  return op->implementation(o, argument);
}

long MPLivePoolCount(void) {
  std::lock_guard<std::mutex> guard(gThreadsLock);
  long live = gFinishedLive;
  for (ThreadPools *t : Threads()) live += std::atomic_ref<long>(t->live).load(std::memory_order_relaxed);
  return live;
}

}  // extern "C"
