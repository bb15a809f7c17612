// Reference counts, type ids and the accounting that tests read.
#include "mp/cf_object.h"

#include <MacPlatform/Settings.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mp/state.h"

namespace mp {
namespace {

// gLive falls again when a counted object dies, while gCreated falls only when one is made
// immortal. Relaxed order suffices, as no other data is published through these counters.
std::atomic<long> gLive{0};
std::atomic<long> gCreated{0};
std::atomic<long> gFailAt{0};  // countdown; 0 is off
// A scope of one thread: another thread's objects made meanwhile stay counted.
thread_local int gPlatformOwnedDepth = 0;

}  // namespace

// The life is fixed from the scope open on this thread at construction, and must be set before
// NoteCreated reads it.
Object::Object(CFTypeID t)
    : type(static_cast<uint32_t>(t)), life(gPlatformOwnedDepth > 0 ? Life::kPlatformOwned : Life::kCounted) {
  NoteCreated(this);
}

void NoteCreated(Object *o) {
  if (o->life == Life::kCounted) {
    gLive.fetch_add(1, std::memory_order_relaxed);
    gCreated.fetch_add(1, std::memory_order_relaxed);
  }
}

void NoteDestroyed(const Object *o) {
  if (o->life == Life::kCounted) gLive.fetch_sub(1, std::memory_order_relaxed);
}

// Takes the object out of both totals, as if it had never been counted. Any other life was not
// counted, so nothing is subtracted, and a second call changes no total.
void MakeImmortal(Object *o) {
  if (o->life == Life::kCounted) {
    gLive.fetch_sub(1, std::memory_order_relaxed);
    gCreated.fetch_sub(1, std::memory_order_relaxed);
  }
  o->life = Life::kImmortal;
}

// A depth rather than a flag, so scopes nest: objects go back to being counted only when the
// outermost scope on the thread ends.
PlatformOwnedScope::PlatformOwnedScope() {
  ++gPlatformOwnedDepth;
}
PlatformOwnedScope::~PlatformOwnedScope() {
  --gPlatformOwnedDepth;
}

// The common case leaves at once: no countdown is armed, or the platform is making its own
// objects, which neither fail nor use up a step.
bool CreationAllowed() {
  if (gFailAt.load(std::memory_order_relaxed) == 0 || gPlatformOwnedDepth > 0) return true;
  // Of threads racing for the armed creation, exactly one fails it.
  long n = gFailAt.load(std::memory_order_relaxed);
  // A failed exchange reloads n, and the loop ends if another thread has brought it to zero. On
  // success n keeps the value before the decrement.
  while (n > 0 && !gFailAt.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
  }
  // After MPFailCreationAt(3) two creations see 3 and 2 and pass. The third sees 1 and fails,
  // leaving the countdown at 0, so later ones pass again.
  return n != 1;
}

void ResetFaults() {
  gFailAt.store(0, std::memory_order_relaxed);
}

const char *TypeName(CFTypeID type) {
  switch (type) {
    case kTypeString:
      return "CFString";
    case kTypeArray:
      return "CFArray";
    case kTypeDictionary:
      return "CFDictionary";
    case kTypeBoolean:
      return "CFBoolean";
    case kTypeNumber:
      return "CFNumber";
    case kTypeData:
      return "CFData";
    case kTypeDate:
      return "CFDate";
    case kTypeURL:
      return "CFURL";
    case kTypeBundle:
      return "CFBundle";
    case kTypeTimeZone:
      return "CFTimeZone";
    case kTypeLocale:
      return "CFLocale";
    case kTypeClass:
      return "Class";
    case kTypePool:
      return "NSAutoreleasePool";
    case kTypeUserDefaults:
      return "NSUserDefaults";
    default:
      return "CFType";
  }
}

[[gnu::noinline]] void Destroy(Object *o) {
  // Must come before the delete, since it reads the object's life.
  NoteDestroyed(o);
  // Cleared before the memory goes, so the object no longer carries its live mark while its
  // destructors run.
  o->magic = 0;
  delete o;
}

[[noreturn, gnu::cold, gnu::noinline]] static void Fatal(const char *what) {
  (void)std::fprintf(stderr, "MacPlatform: %s\n", what);
  std::abort();
}

// Out of line and cold, so the calls that log nothing set up no strings.
[[gnu::cold, gnu::noinline]] static void LogCall(const char *call, const Object *o) {
  LogEvent(std::string(call) + TypeName(o->type));
}

// A logged release: out of line, so that an unlogged one keeps nothing across a call.
[[gnu::cold, gnu::noinline]] static void ReleaseLogged(Object *o) {
  LogCall("CFRelease ", o);
  Release(o);
}

}  // namespace mp

using namespace mp;

extern "C" {

// Null or foreign references abort here, unlike in the getters below, which answer 0 for them.
CFTypeRef CFRetain(CFTypeRef cf) {
  Object *o = AsObject(cf);
  if (!o) Fatal("CFRetain of a null or foreign reference");
  if (EventLogOn()) LogCall("CFRetain ", o);
  Retain(o);
  return cf;
}

void CFRelease(CFTypeRef cf) {
  Object *o = AsObject(cf);
  // Releasing null or a dead object is always a caller's fault: stop where it happens.
  if (!o) Fatal("CFRelease of a null or foreign reference");
  // The logged path reads the type name before it releases, because the object may be gone
  // afterwards.
  if (EventLogOn()) return ReleaseLogged(o);
  Release(o);
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
  Object *o = AsObject(cf);
  if (!o) return 0;
  // A kept object's changes are spread over per-thread tables, so its own refs field is only part
  // of the sum.
  if (o->life == Life::kKept) return KeptRetainCount(o);
  // An immortal object reports the largest long, so it never looks close to its last reference.
  return o->life == Life::kImmortal ? LONG_MAX : o->refs.load(std::memory_order_relaxed);
}

CFTypeID CFGetTypeID(CFTypeRef cf) {
  Object *o = AsObject(cf);
  return o ? o->type : 0;
}

CFTypeID CFStringGetTypeID(void) {
  return kTypeString;
}
CFTypeID CFArrayGetTypeID(void) {
  return kTypeArray;
}
CFTypeID CFDictionaryGetTypeID(void) {
  return kTypeDictionary;
}
CFTypeID CFBooleanGetTypeID(void) {
  return kTypeBoolean;
}
CFTypeID CFNumberGetTypeID(void) {
  return kTypeNumber;
}
CFTypeID CFDateGetTypeID(void) {
  return kTypeDate;
}
CFTypeID CFDataGetTypeID(void) {
  return kTypeData;
}
CFTypeID CFURLGetTypeID(void) {
  return kTypeURL;
}
CFTypeID CFBundleGetTypeID(void) {
  return kTypeBundle;
}
CFTypeID CFTimeZoneGetTypeID(void) {
  return kTypeTimeZone;
}
CFTypeID CFLocaleGetTypeID(void) {
  return kTypeLocale;
}

const CFAllocatorRef kCFAllocatorDefault = nullptr;
const CFAllocatorRef kCFAllocatorSystemDefault = nullptr;

// Platform-owned, kept and immortal objects are left out, so a test can compare this figure before
// and after its own work.
long MPLiveObjectCount(void) {
  return gLive.load(std::memory_order_relaxed);
}
long MPCreatedObjectCount(void) {
  return gCreated.load(std::memory_order_relaxed);
}
// Arms the nth creation from now to fail. Zero or a negative number disarms it.
void MPFailCreationAt(long n) {
  gFailAt.store(n < 0 ? 0 : n, std::memory_order_relaxed);
}

}  // extern "C"
