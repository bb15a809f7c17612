// A cheap test of whether a few environment variables, or the chosen locale, changed since a
// cache was filled.
#ifndef MACPLATFORM_LINUX_ENV_WATCH_H
#define MACPLATFORM_LINUX_ENV_WATCH_H

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace linux_facts {

// Counts the changes of the chosen locale (SetChosenLocale); every check of a watch reads it.
extern std::atomic<unsigned> gChosenLocaleGeneration;
inline unsigned ChosenLocaleGeneration() {
  return gChosenLocaleGeneration.load(std::memory_order_acquire);
}

// What tells, in a few compares with no call, that the watched variables and the chosen locale
// are as a watch last read them: plain data, so a thread may keep a copy of its own next to the
// rest of its quick check. A copy stays good until its watch reads again.
//
// setenv and putenv of a new name append to the table, unsetenv shifts what follows, a new value
// of a present name replaces its entry, clearenv and a new array change environ: so the same
// array, length and last entry, and each watched entry still in its place, mean none of the
// watched names changed, however long the environment is. A value rewritten in its own buffer
// is caught by comparing its bytes, which for the few a locale name takes are kept here as words.
struct EnvCheck {
  static constexpr size_t kMostNames = 8;
  // A watched name that was set: the table's slot of its "NAME=value" entry, that entry, its
  // value, and the value's bytes as read with the terminator (size of them; the first and the
  // last word's worth in head and tail, for at most 16 bytes).
  struct Entry {
    char **slot;
    const char *entry;
    const char *value;
    const char *text;
    uint64_t head, tail;
    size_t size;
  };
  bool primed;        // false before the first read: never holds
  unsigned chosen;    // ChosenLocaleGeneration when read
  char **table;       // environ when read
  char **terminator;  // where its terminator stood (a null slot of our own for no table)
  char **lastSlot;    // where its last entry stood (the terminator when there is none)
  const char *last;   // that entry
  size_t entryCount;  // of entries
  Entry entries[kMostNames];

  // With no call on the way, so a caller keeps its registers.
  [[gnu::always_inline]] bool Holds() const {
    if (!primed || environ != table || chosen != ChosenLocaleGeneration()) [[unlikely]]
      return false;
    if (*terminator != nullptr || *lastSlot != last) [[unlikely]]
      return false;
    for (size_t i = 0; i < entryCount; ++i) {
      const Entry &e = entries[i];
      if (*e.slot != e.entry || !Same(e)) [[unlikely]]
        return false;
    }
    return true;
  }

  // sizeof(T) bytes at p, unaligned: the words head and tail are read and kept with.
  template <class T>
  static T Load(const char *p) {
    T w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }

 private:
  template <class T>
  static bool SameEnds(const Entry &e) {
    const T a = Load<T>(e.value), b = Load<T>(e.value + e.size - sizeof(T));
    return ((a ^ static_cast<T>(e.head)) | (b ^ static_cast<T>(e.tail))) == 0;
  }
  // A long value word by word, against the copy, without a call.
  static bool SameLong(const Entry &e) {
    using W = uint64_t;
    for (size_t at = 0; at + 8 < e.size; at += 8)
      if (Load<W>(e.value + at) != Load<W>(e.text + at)) return false;
    return Load<W>(e.value + e.size - 8) == Load<W>(e.text + e.size - 8);
  }
  // The value read stood in those bytes, so the program's buffer holds them even after a
  // rewrite in place.
  static bool Same(const Entry &e) {
    if (e.size >= 8) [[likely]] {  // most locale names
      if (e.size > 16) [[unlikely]]
        return SameLong(e);
      return SameEnds<uint64_t>(e);
    }
    if (e.size >= 4) return SameEnds<uint32_t>(e);
    if (e.size >= 2) return SameEnds<uint16_t>(e);
    return static_cast<uint8_t>(*e.value) == e.head;
  }
};

// Remembers the values of a few environment variables and the chosen locale, so a cache can
// tell cheaply whether any of them changed since it was filled. Not thread-safe: its owner
// locks, or keeps it to one thread.
class EnvWatch {
 public:
  explicit EnvWatch(std::span<const char *const> names);  // at most EnvCheck::kMostNames
  EnvWatch(std::initializer_list<const char *> names) : EnvWatch(std::span(names.begin(), names.size())) {}
  EnvWatch(const EnvWatch &) = delete;  // its check points into its own slots
  EnvWatch &operator=(const EnvWatch &) = delete;
  // Reads the variables again; true on the first call and whenever one (or the chosen locale)
  // differs from last time.
  bool Changed() { return Unchanged() ? false : Reread(); }
  // Inline, without a call: a cache asks on every read. False also before the first Changed.
  [[gnu::always_inline]] bool Unchanged() const { return check_.Holds(); }
  // The check as of the last Changed, for a copy of its own.
  const EnvCheck &Check() const { return check_; }

 private:
  struct Slot {
    const char *name;
    bool set = false;
    std::string value;
  };

  bool Reread();

  std::vector<Slot> slots_;
  EnvCheck check_{};
};

}  // namespace linux_facts

#endif
