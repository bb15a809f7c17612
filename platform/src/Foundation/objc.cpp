// The message dispatcher: classes, selectors, autorelease pools and the user-defaults object.
#include <Foundation/Foundation.h>
#include <MacPlatform/Settings.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "../CoreFoundation/cf_types.h"
#include "../settings/state.h"
#include "user_defaults.h"

struct objc_selector {
  std::string name;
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

struct Pool : Object {
  Pool() : Object(kTypePool) {}
  std::vector<Object *> items;
  bool onStack = false;
  bool alive = true;
};

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MP_NO_POOL_REUSE 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MP_NO_POOL_REUSE 1
#endif

ClassObject g_poolClass("NSAutoreleasePool");
ClassObject g_defaultsClass("NSUserDefaults");
UserDefaultsObject g_defaults;
std::vector<Pool *> g_pools;  // innermost last
long g_livePools = 0;
// A reader makes and drops one pool per call: keep a few for reuse instead of the heap. A plain
// array, not a vector: it has no destructor, so spares stay reachable at exit, not leaked.
constexpr size_t kSparePoolLimit = 8;
Pool *g_sparePools[kSparePoolLimit];
size_t g_sparePoolCount = 0;

Pool *NewPool() {
  ++g_livePools;
  if (g_sparePoolCount > 0) {
    Pool *p = g_sparePools[--g_sparePoolCount];
    p->refs = 1;
    p->alive = true;
    return p;
  }
  PlatformOwnedScope owned;
  return new Pool();
}

void FreePool(Pool *p) {
  --g_livePools;
  p->alive = false;
#ifndef MP_NO_POOL_REUSE  // under the sanitizer a late message to a pool must be seen
  if (g_sparePoolCount < kSparePoolLimit) {
    p->onStack = false;
    p->items.clear();
    g_sparePools[g_sparePoolCount++] = p;
    return;
  }
#endif
  delete p;
}

struct Selectors {
  SEL alloc = sel_registerName("alloc");
  SEL init = sel_registerName("init");
  SEL release = sel_registerName("release");
  SEL drain = sel_registerName("drain");
  SEL retain = sel_registerName("retain");
  SEL autorelease = sel_registerName("autorelease");
  SEL standardUserDefaults = sel_registerName("standardUserDefaults");
  SEL objectForKey = sel_registerName("objectForKey:");
  SEL stringForKey = sel_registerName("stringForKey:");
};
const Selectors &Sel() {
  static const Selectors s;
  return s;
}

id AsId(const void *p) {
  return reinterpret_cast<id>(const_cast<void *>(p));
}

void Log(const char *a, const std::string &b = std::string()) {
  std::string e = "objc ";
  e += a;
  if (!b.empty()) e += ' ', e += b;
  LogEvent(std::move(e));
}

// Empties the pool, and every pool pushed after it, then frees them.
void DestroyPool(Pool *p) {
  if (p->onStack) {
    while (!g_pools.empty()) {
      Pool *top = g_pools.back();
      g_pools.pop_back();
      top->onStack = false;
      // Items are released in the reverse order they came in; one may autorelease more.
      while (!top->items.empty()) {
        Object *o = top->items.back();
        top->items.pop_back();
        Release(o);
      }
      if (top == p) break;
      FreePool(top);
    }
  }
  FreePool(p);
}

void Autorelease(Object *o) {
  if (g_pools.empty()) return;  // no pool: the reference is kept for good, as the system does
  g_pools.back()->items.push_back(o);
}

id SendToClass(ClassObject *c, SEL op) {
  const Selectors &s = Sel();
  if (EventLogOn()) Log(c->name, op->name);
  if (c == &g_poolClass && op == s.alloc) return AsId(static_cast<Object *>(NewPool()));
  if (c == &g_defaultsClass && op == s.standardUserDefaults) {
    RefreshUserDefaults();
    return AsId(static_cast<Object *>(&g_defaults));
  }
  return nil;
}

id ReadDefault(SEL op, va_list args) {
  const void *key = va_arg(args, const void *);
  const bool wantString = op == Sel().stringForKey;
  if (EventLogOn()) {
    auto *k = As<String>(key, kTypeString);
    Log(op->name.c_str(), k ? Utf16ToUtf8(k->text) : std::string("(not a string)"));
  }
  if (!As<String>(key, kTypeString)) return nil;
  const void *value = UserDefaultsValue(static_cast<CFStringRef>(key));
  Object *o = AsObject(value);
  if (!o || (wantString && o->type != kTypeString)) return nil;
  if (!g_pools.empty()) {  // handed out retained and autoreleased, as the system does
    Retain(o);
    Autorelease(o);
  }
  return AsId(o);
}

}  // namespace
}  // namespace mp

using namespace mp;

extern "C" {

Class objc_getClass(const char *name) {
  if (!name) return nullptr;
  if (std::strcmp(name, g_poolClass.name) == 0)
    return reinterpret_cast<Class>(static_cast<Object *>(&g_poolClass));
  if (std::strcmp(name, g_defaultsClass.name) == 0)
    return reinterpret_cast<Class>(static_cast<Object *>(&g_defaultsClass));
  return nullptr;
}

SEL sel_registerName(const char *name) {
  static auto *table = new std::unordered_map<std::string, objc_selector *>();
  if (!name) return nullptr;
  auto it = table->find(name);
  if (it != table->end()) return it->second;
  auto *sel = new objc_selector{name};
  table->emplace(name, sel);
  return sel;
}

id objc_msgSend(id self, SEL op, ...) {
  Object *o = AsObject(self);
  if (!o || !op) return nil;
  if (o->type == kTypeClass) return SendToClass(static_cast<ClassObject *>(o), op);
  const Selectors &s = Sel();
  if (op == s.objectForKey || op == s.stringForKey) {
    if (o->type != kTypeUserDefaults) return nil;
    va_list args;
    va_start(args, op);
    id result = ReadDefault(op, args);
    va_end(args);
    return result;
  }
  if (EventLogOn()) Log(op->name.c_str());
  if (op == s.init) {
    if (o->type == kTypePool) {
      auto *p = static_cast<Pool *>(o);
      if (!p->onStack) {
        p->onStack = true;
        g_pools.push_back(p);
      }
    }
    return self;
  }
  if (op == s.retain) {
    Retain(o);
    return self;
  }
  if (op == s.autorelease) {
    if (o->type != kTypePool) Autorelease(o);
    return self;
  }
  if (op == s.release || (op == s.drain && o->type == kTypePool)) {
    if (o->type == kTypePool) {
      auto *p = static_cast<Pool *>(o);
      if (p->alive && --p->refs <= 0) DestroyPool(p);
    } else {
      Release(o);
    }
    return nil;
  }
  return nil;
}

long MPLivePoolCount(void) {
  return g_livePools;
}

}  // extern "C"
