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

// Remembers the values of a few environment variables and the chosen locale, so a cache can
// tell cheaply whether any of them changed since it was filled. Not thread-safe: its owner
// locks, or keeps it to one thread.
class EnvWatch {
 public:
  explicit EnvWatch(std::span<const char *const> names);
  EnvWatch(std::initializer_list<const char *> names) : EnvWatch(std::span(names.begin(), names.size())) {}
  EnvWatch(const EnvWatch &) = delete;  // it keeps pointers into its own slots
  EnvWatch &operator=(const EnvWatch &) = delete;
  // Reads the variables again; true on the first call and whenever one (or the chosen locale)
  // differs from last time.
  bool Changed() { return Unchanged() ? false : Reread(); }

  // setenv and putenv of a new name append to the table, unsetenv shifts what follows, a new
  // value of a present name replaces its entry, clearenv and a new array change environ: so
  // the same array, length and last entry, and each watched entry still in its place, mean
  // none of the watched names changed, in a few compares however long the environment is. A
  // value rewritten in its own buffer is caught by comparing the contents. Inline, without a
  // call: a cache asks on every read. False also before the first Changed.
  [[gnu::always_inline]] bool Unchanged() const {
    char **table = environ;
    if (!primed_ || table != table_ || chosen_ != ChosenLocaleGeneration()) return false;
    if (table == nullptr) return true;
    // With no entries both are the terminator.
    if (table[count_] != nullptr || table[lastIndex_] != last_) return false;
    for (const SetEntry &e : setEntries_)
      if (table[e.index] != e.entry || !SameBytes(e.current, e.text, e.size)) return false;
    return true;
  }

 private:
  struct Slot {
    const char *name;
    bool set = false;
    std::string value;
  };
  // A watched name that was set: where its "NAME=value" entry stood in the table, the entry,
  // its value, and the value's text as read with its terminator (size bytes).
  struct SetEntry {
    size_t index;
    const char *entry;
    const char *current;
    const char *text;
    size_t size;
  };

  // Whether n bytes are equal, n > 0: in two words that overlap where n is not twice theirs,
  // for the few bytes a locale name takes. The value read stood in those n bytes, so the
  // program's buffer holds them even after a rewrite in place.
  template <class T>
  static bool SameEnds(const char *a, const char *b, size_t n) {
    T a0, a1, b0, b1;
    std::memcpy(&a0, a, sizeof a0);
    std::memcpy(&b0, b, sizeof b0);
    std::memcpy(&a1, a + n - sizeof a1, sizeof a1);
    std::memcpy(&b1, b + n - sizeof b1, sizeof b1);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  static bool SameBytes(const char *a, const char *b, size_t n) {
    if (n > 16) return std::memcmp(a, b, n) == 0;
    if (n >= 8) return SameEnds<uint64_t>(a, b, n);
    if (n >= 4) return SameEnds<uint32_t>(a, b, n);
    if (n >= 2) return SameEnds<uint16_t>(a, b, n);
    return *a == *b;
  }

  bool Reread();

  std::vector<Slot> slots_;
  std::vector<SetEntry> setEntries_;  // for the quick check
  char **table_ = nullptr;            // environ when last read
  size_t count_ = 0;                  // its entries
  size_t lastIndex_ = 0;              // its last entry's place, or 0 when it has none
  const char *last_ = nullptr;        // that entry (the terminator when there is none)
  bool primed_ = false;
  unsigned chosen_ = 0;  // ChosenLocaleGeneration when last read
};

}  // namespace linux_facts

#endif
