// The message dispatcher: classes, selectors, autorelease pools and the user-defaults object.
#include <Foundation/Foundation.h>
#include <MacPlatform/Settings.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "mp/cf_types.h"
#include "mp/state.h"
#include "mp/user_defaults.h"

struct objc_selector {
  const char *name;
};

namespace mp {
namespace {

// The messages the platform answers, as fixed objects: dispatch compares pointers, never
// reads through them, and never waits on a guard. sel_registerName hands these out for their
// names.
enum Message {
  kAlloc,
  kInit,
  kRelease,
  kDrain,
  kRetain,
  kAutorelease,
  kStandardUserDefaults,
  kObjectForKey,
  kStringForKey,
  kMessages
};
constexpr objc_selector kSelectors[kMessages] = {{"alloc"},
                                                 {"init"},
                                                 {"release"},
                                                 {"drain"},
                                                 {"retain"},
                                                 {"autorelease"},
                                                 {"standardUserDefaults"},
                                                 {"objectForKey:"},
                                                 {"stringForKey:"}};
// The selector of a message, for pointer compares.
constexpr SEL Selector(Message m) {
  return &kSelectors[m];
}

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
  Object *inlineItems[kInlineItems] = {};
  size_t inlineCount = 0;
  std::vector<Object *> moreItems;
  Pool *below = nullptr;  // the pool pushed before this one, while on the stack
  bool onStack = false;
  bool alive = true;

  void Add(Object *o) {
    if (inlineCount < kInlineItems) {
      inlineItems[inlineCount++] = o;
    } else {
      moreItems.push_back(o);
    }
  }
  // The item added last, or null when empty.
  Object *TakeLast() {
    if (!moreItems.empty()) {
      Object *o = moreItems.back();
      moreItems.pop_back();
      return o;
    }
    return inlineCount > 0 ? inlineItems[--inlineCount] : nullptr;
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
Pool *gTopPool = nullptr;  // innermost pool on the stack
long gLivePools = 0;
// A reader makes and drops one pool per call: keep a few for reuse instead of the heap. A plain
// array, not a vector: it has no destructor, so spares stay reachable at exit, not leaked.
constexpr size_t kSparePoolLimit = 8;
Pool *gSparePools[kSparePoolLimit];
size_t gSparePoolCount = 0;

Pool *NewPool() {
  ++gLivePools;
  if (gSparePoolCount > 0) {
    Pool *p = gSparePools[--gSparePoolCount];
    p->refs = 1;
    p->alive = true;
    return p;
  }
  PlatformOwnedScope owned;
  return new Pool();
}

void FreePool(Pool *p) {
  --gLivePools;
  p->alive = false;
#ifndef MP_NO_POOL_REUSE  // under the sanitizer a late message to a pool must be seen
  if (gSparePoolCount < kSparePoolLimit) {
    p->onStack = false;
    p->below = nullptr;
    p->inlineCount = 0;
    p->moreItems.clear();
    gSparePools[gSparePoolCount++] = p;
    return;
  }
#endif
  delete p;
}

id AsId(const void *p) {
  return reinterpret_cast<id>(const_cast<void *>(p));
}

// Out of line and cold, so a message that logs nothing sets up no strings.
[[gnu::cold, gnu::noinline]] void Log(const char *a, const char *b = nullptr) {
  std::string e = "objc ";
  e += a;
  if (b != nullptr && *b != '\0') e += ' ', e += b;
  LogEvent(std::move(e));
}

void LogRead(SEL op, const void *key) {
  auto *k = As<String>(key, kTypeString);
  Log(op->name, k ? Utf16ToUtf8(k->text).c_str() : "(not a string)");
}

// Empties the pool, and every pool pushed after it, then frees them.
[[gnu::noinline]] void DestroyPool(Pool *p) {
  // A reader's pool: the innermost, its few items inline.
  if (p == gTopPool && p->moreItems.empty()) {
    gTopPool = p->below;
    p->onStack = false;
    p->below = nullptr;
    while (p->inlineCount > 0) Release(p->inlineItems[--p->inlineCount]);
    FreePool(p);
    return;
  }
  if (p->onStack) {
    while (gTopPool != nullptr) {
      Pool *top = gTopPool;
      gTopPool = top->below;
      top->onStack = false;
      top->below = nullptr;
      // Items are released in the reverse order they came in; one may autorelease more, into
      // the pool now on top.
      while (Object *o = top->TakeLast()) Release(o);
      if (top == p) break;
      FreePool(top);
    }
  }
  FreePool(p);
}

// Into the innermost pool; o is returned, so that a caller's last act can be this call.
[[gnu::noinline]] Object *AutoreleaseMore(Pool *top, Object *o) {
  top->moreItems.push_back(o);
  return o;
}
inline Object *Autorelease(Object *o) {
  Pool *top = gTopPool;
  if (top == nullptr) return o;  // no pool: the reference is kept for good, as the system does
  if (top->inlineCount < Pool::kInlineItems) {
    top->inlineItems[top->inlineCount++] = o;
    return o;
  }
  return AutoreleaseMore(top, o);
}

// The line a message other than a read of the defaults leaves in the event log.
void LogSend(const Object *o, SEL op) {
  if (o->type == kTypeClass) {
    Log(static_cast<const ClassObject *>(o)->name, op->name);
  } else {
    Log(op->name);
  }
}

[[gnu::noinline]] id ReadDefault(bool wantString, const void *key) {
  if (!As<String>(key, kTypeString)) return nil;
  Object *o = AsObject(UserDefaultsValue(static_cast<CFStringRef>(key)));
  if (!o || (wantString && o->type != kTypeString)) return nil;
  if (gTopPool == nullptr) return AsId(o);
  Retain(o);  // handed out retained and autoreleased, as the system does
  return AsId(Autorelease(o));
}

// release, and drain of a pool.
inline id ReleaseObject(Object *o) {
  if (o->type != kTypePool) {
    Release(o);
    return nil;
  }
  auto *p = static_cast<Pool *>(o);
  if (p->alive && --p->refs <= 0) DestroyPool(p);
  return nil;
}

// Every message but a read of the defaults. Each path ends in the one call it makes, if any,
// so that nothing is kept across it; the tests go most frequent first.
[[gnu::always_inline]] inline id Dispatch(Object *o, SEL op) {
  if (o->type == kTypeClass) {
    if (op == Selector(kAlloc) && o == &gPoolClass) return AsId(static_cast<Object *>(NewPool()));
    if (op == Selector(kStandardUserDefaults) && o == &gDefaultsClass) {
      RefreshUserDefaults();
      return AsId(static_cast<Object *>(&gDefaults));
    }
    return nil;
  }
  if (op == Selector(kInit)) {
    if (o->type == kTypePool) {
      auto *p = static_cast<Pool *>(o);
      if (!p->onStack) {
        p->onStack = true;
        p->below = gTopPool;
        gTopPool = p;
      }
    }
    return AsId(o);
  }
  if (op == Selector(kRetain)) {
    Retain(o);
    return AsId(o);
  }
  if (op == Selector(kRelease)) return ReleaseObject(o);
  if (op == Selector(kDrain)) return o->type == kTypePool ? ReleaseObject(o) : nil;
  if (op == Selector(kAutorelease)) return AsId(o->type == kTypePool ? o : Autorelease(o));
  return nil;
}

[[gnu::cold, gnu::noinline]] id DispatchLogged(Object *o, SEL op) {
  LogSend(o, op);
  return Dispatch(o, op);
}
[[gnu::cold, gnu::noinline]] id ReadDefaultLogged(SEL op, const void *key) {
  LogRead(op, key);
  return ReadDefault(op == Selector(kStringForKey), key);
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
  auto it = table->find(name);
  if (it != table->end()) return it->second;
  auto *text = new std::string(name);
  auto *sel = new objc_selector{text->c_str()};
  table->emplace(*text, sel);
  return sel;
}

id objc_msgSend(id self, SEL op, ...) {
  Object *o = AsObject(self);
  if (!o || !op) return nil;
  if ((op == Selector(kObjectForKey) || op == Selector(kStringForKey)) && o->type != kTypeClass) {
    if (o->type != kTypeUserDefaults) return nil;
    va_list args;
    va_start(args, op);
    const void *key = va_arg(args, const void *);
    va_end(args);
    if (EventLogOn()) return ReadDefaultLogged(op, key);
    return ReadDefault(op == Selector(kStringForKey), key);
  }
  if (EventLogOn()) return DispatchLogged(o, op);
  return Dispatch(o, op);
}

long MPLivePoolCount(void) {
  return gLivePools;
}

}  // extern "C"
