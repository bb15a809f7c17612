// A cheap test of whether a few environment variables, or the chosen locale, changed since a
// cache was filled.
#ifndef MACPLATFORM_LINUX_ENV_WATCH_H
#define MACPLATFORM_LINUX_ENV_WATCH_H

#include <unistd.h>

#include <atomic>
#include <cstddef>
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

 private:
  struct Slot {
    const char *name;
    bool set = false;
    std::string value;
  };
  // A watched name that was set: where its "NAME=value" entry stood in the table, the entry,
  // its value, and the value's text as read.
  struct SetEntry {
    size_t index;
    const char *entry;
    const char *current;
    const char *text;
  };

  // setenv and putenv of a new name append to the table, unsetenv shifts what follows, a new
  // value of a present name replaces its entry, clearenv and a new array change environ: so
  // the same array, length and last entry, and each watched entry still in its place, mean
  // none of the watched names changed, in a few compares however long the environment is. A
  // value rewritten in its own buffer is caught by comparing the contents. Inline: a cache
  // asks on every read.
  bool Unchanged() const {
    char **table = environ;
    if (!primed_ || table != table_ || chosen_ != ChosenLocaleGeneration()) return false;
    if (table == nullptr) return true;
    // With no entries both are the terminator.
    if (table[count_] != nullptr || table[lastIndex_] != last_) return false;
    for (const SetEntry &e : setEntries_)
      if (table[e.index] != e.entry || std::strcmp(e.current, e.text) != 0) return false;
    return true;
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
