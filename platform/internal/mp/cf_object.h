// The object model behind every Core Foundation reference and every message receiver.
#ifndef MACPLATFORM_CF_OBJECT_H
#define MACPLATFORM_CF_OBJECT_H

#include <CoreFoundation/CoreFoundation.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

// The platform's own: its units reach these directly, not through the dynamic linker.
#pragma GCC visibility push(hidden)

namespace mp {

enum TypeId : CFTypeID {
  kTypeString = 7,
  kTypeArray = 19,
  kTypeDictionary = 18,
  kTypeBoolean = 21,
  kTypeNumber = 22,
  kTypeData = 20,
  kTypeDate = 42,
  kTypeURL = 29,
  kTypeBundle = 31,
  kTypeTimeZone = 41,
  kTypeLocale = 38,
  // Receivers of the message dispatcher that are not Core Foundation types of their own.
  kTypeClass = 100,
  kTypePool = 101,
  kTypeUserDefaults = 102,
};

constexpr uint32_t kObjectMagic = 0x4D504F42;  // "MPOB"

// Lifetime kinds. Counted objects show in the live count; platform-owned objects (the user
// defaults cache) are reference counted for real but kept out of the accounting; immortal
// ones ignore retain and release; kept ones are platform-owned objects that the platform holds
// for the life of the process (the values the defaults snapshot hands out), counted per thread.
enum class Life : uint8_t { kCounted, kPlatformOwned, kImmortal, kKept };

struct Object {
  explicit Object(CFTypeID t);
  virtual ~Object() = default;
  Object(const Object &) = delete;
  Object &operator=(const Object &) = delete;

  // The type right after the magic word, both 32 bits: a typed lookup reads the two as one word.
  uint32_t magic = kObjectMagic;
  uint32_t type;
  // Atomic: an object may be handed from thread to thread, and the user-defaults values are
  // retained and released by every reader at once.
  std::atomic<long> refs{1};
  Life life;
  // Which of a selector's implementations a message to it runs (the dispatcher's receiver
  // kinds); 0 for every Core Foundation object.
  uint8_t receiverKind = 0;
  uint16_t keptSlot = 0;  // kKept: the object's word in each thread's table of kept counts
};

// Short type name for the event log: "CFString", "CFURL", ...
const char *TypeName(CFTypeID type);

// Null for anything that is not one of our objects. Inline: every call of the platform asks.
inline Object *AsObject(const void *ref) {
  if (!ref) return nullptr;
  auto *o = static_cast<Object *>(const_cast<void *>(ref));
  return o->magic == kObjectMagic ? o : nullptr;
}
// The magic word and a type as they lie in memory, one 64-bit word.
constexpr uint64_t TypedMagic(CFTypeID type) {
  return std::endian::native == std::endian::little ? uint64_t{type} << 32 | kObjectMagic
                                                    : uint64_t{kObjectMagic} << 32 | type;
}
template <class T>
T *As(const void *ref, CFTypeID type) {
  if (!ref) return nullptr;
  auto *o = static_cast<Object *>(const_cast<void *>(ref));
  // Magic and type in one load and one compare: one jump, not two.
  uint64_t word;
  std::memcpy(&word, &o->magic, sizeof word);
  return word == TypedMagic(type) ? static_cast<T *>(o) : nullptr;
}

// Every public Create or Copy call passes here first: false when the armed fault fires.
bool CreationAllowed();

// Objects made inside this scope are platform-owned, and no fault fires inside it.
struct PlatformOwnedScope {
  PlatformOwnedScope();
  ~PlatformOwnedScope();
};

void MakeImmortal(Object *o);
// The last reference went: out of line, the common case stays a decrement.
void Destroy(Object *o);

// Every reader retains and releases a kept object, and a locked add costs several ns a time
// here, so each thread counts its own changes of them in a table of its own, with plain stores;
// the retain count is the object's refs and every thread's word for it, summed. A thread's
// table is made at its first change of a kept object and folded into the objects at its end.
inline constexpr size_t kKeptSlots = 256;
struct KeptCounts {
  std::atomic<long> *table;  // null until the first change, and again from the thread's end
  bool ended;                // later changes go straight to the objects' refs
};
[[gnu::tls_model("initial-exec")]] extern constinit thread_local KeptCounts tKeptCounts;
// Marks a platform-owned object that the platform now holds for good as kept; with every slot
// taken it stays as it is, counted in its refs alone (as exactly, with locked adds).
void KeepForGood(Object *o);
void CountKeptSlowly(Object *o, long change);  // no table on this thread (yet, or any more)
long KeptRetainCount(const Object *o);
#if defined(__SANITIZE_THREAD__)
#define MP_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MP_THREAD_SANITIZER 1
#endif
#endif
// Only this thread writes its word, so a plain add will do: no locked instruction.
inline void AddToOwnWord(std::atomic<long> &word, long change) {
#if defined(__x86_64__) && !defined(MP_THREAD_SANITIZER)
  // One add to memory, which other threads' loads see whole: three instructions fewer than a
  // load and a store of the sum. (ThreadSanitizer builds keep those, so that it sees the writes.)
  asm("addq %1, %0" : "+m"(word) : "er"(change));
#else
  word.store(word.load(std::memory_order_relaxed) + change, std::memory_order_relaxed);
#endif
}
inline void CountKept(Object *o, long change) {
  std::atomic<long> *table = tKeptCounts.table;
  if (!table) [[unlikely]]
    return CountKeptSlowly(o, change);
  AddToOwnWord(table[o->keptSlot], change);
}

inline void Retain(Object *o) {
  const Life life = o->life;
  if (life == Life::kKept) [[likely]]
    return CountKept(o, 1);
  if (life != Life::kImmortal) [[likely]]
    o->refs.fetch_add(1, std::memory_order_relaxed);
}
// Gives up a reference: true when it was the last one, and the caller destroys the object.
// A kept object's last reference is the platform's own, never given up.
inline bool Unreference(Object *o) {
  const Life life = o->life;
  if (life == Life::kKept) [[likely]] {
    CountKept(o, -1);
    return false;
  }
  if (life == Life::kImmortal) return false;
  // Against 1, not "at most 1": the locked subtract's own flags answer, with no exchange.
  return o->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
}
inline void Release(Object *o) {
  if (Unreference(o)) Destroy(o);
}

// Creation accounting, reset by nothing (counts since the process started).
void NoteCreated(Object *o);
void NoteDestroyed(const Object *o);
void ResetFaults();

}  // namespace mp

#pragma GCC visibility pop

#endif
