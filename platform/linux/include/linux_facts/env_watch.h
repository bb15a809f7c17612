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

// The generation of the chosen locale (SetChosenLocale; high half, always odd, so a check never
// read, all zero, never holds) and one its caller publishes for settings of its own (low half),
// in one word: a check compares both in one load. Its low three bits stay clear for a check's
// flags.
// Hidden: the platform's units load it directly, not through the GOT.
[[gnu::visibility("hidden")]] extern std::atomic<uint64_t> gGenerations;
inline uint64_t Generations() {
  return gGenerations.load(std::memory_order_acquire);
}
void NoteChosenLocaleChanged();
void PublishSettingsGeneration(uint32_t generation);

// What tells, in a few compares with no call, that the watched variables and the chosen locale
// are as a watch last read them: plain data, so a thread may keep a copy of its own next to the
// rest of its quick check. A copy stays good until its watch reads again; the entries beyond
// the first it points to in the watch, so a thread's copy stays small.
//
// setenv and putenv of a new name append to the table, unsetenv shifts what follows, a new value
// of a present name replaces its entry, clearenv and a new array change environ: so the same
// array, last entry and terminator, and each watched entry still in its place, mean none of the
// watched names changed, however long the environment is. A value rewritten in its own buffer
// is caught by comparing its bytes: one entry's with two loads kept here, the others' with
// their copies.
struct EnvCheck {
  static constexpr size_t kMostNames = 8;
  static constexpr uint64_t kFlags = 7;  // the bits of word that are flags, not generations
  static constexpr uint64_t kRest = 1;   // a flag: rest has entries to look at
  // Eight bytes of an entry as read, all of them the entry's own, the value's last included.
  struct Probe {
    const char *at;
    uint64_t want;
  };
  // A watched entry the first probes leave out: its slot, the entry, and its value's bytes as
  // probes of its own, or, for a value that does not fit them, the value and its copy as read
  // with the terminator (size bytes).
  struct Entry {
    char *const *slot;
    const char *entry;
    Probe probes[2];
    const char *value;
    const char *text;  // null: the probes
    size_t size;
  };

  // What every check reads, first and together.
  uint64_t word;           // Generations() when read, with flags; zero before the first read
  char **table;            // environ when read
  char *const *lastPair;   // the slot of its last entry, the terminator's after it (a pair of our
                           // own when there is no entry)
  const char *last;        // that entry
  char *const *firstSlot;  // the slot of the entry the probes read (else one that holds first)
  const char *first;
  Probe probes[2];  // the value of that entry, through the terminator, in two loads
  // Looked at only with kRest.
  size_t restCount;
  const Entry *rest;  // the watch's

  // Nonzero when the generations or environ changed, or word has a flag: one test and jump for
  // what took four. environ and table are word-aligned, so a flag shows alone when nothing changed.
  [[gnu::always_inline]] uint64_t Differences() const {
    return (Generations() ^ word) |
           (reinterpret_cast<uintptr_t>(environ) ^ reinterpret_cast<uintptr_t>(table));
  }
  // With the same environ, the table's end and the probed entry, then that entry's bytes, which
  // are read only once it is known to be in the table still. Differences joined with OR, so one
  // jump each, and no size to test: two jumps where each entry took four or more.
  [[gnu::always_inline]] bool TableHolds() const {
    if (((reinterpret_cast<uintptr_t>(lastPair[0]) ^ reinterpret_cast<uintptr_t>(last)) |
         reinterpret_cast<uintptr_t>(lastPair[1]) |
         (reinterpret_cast<uintptr_t>(*firstSlot) ^ reinterpret_cast<uintptr_t>(first))) != 0) [[unlikely]]
      return false;
    return Same(probes);
  }
  // The entries the probes leave out; after TableHolds.
  bool RestHolds() const;
  // With no call on the way when nothing changed, so a caller keeps its registers.
  [[gnu::always_inline]] bool Holds() const {
    const uint64_t differences = Differences();
    if (differences != 0) [[unlikely]]
      return differences == kRest && HoldsWithRest();
    return TableHolds();
  }

  [[gnu::always_inline]] static bool Same(const Probe (&p)[2]) {
    return ((Load(p[0].at) ^ p[0].want) | (Load(p[1].at) ^ p[1].want)) == 0;
  }
  // Eight bytes at p, unaligned: what a probe reads and keeps.
  static uint64_t Load(const char *p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }

 private:
  bool HoldsWithRest() const;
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
  EnvCheck::Entry rest_[EnvCheck::kMostNames] = {};
  EnvCheck check_{};
};

}  // namespace linux_facts

#endif
