#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "linux_facts/locale_internal.h"

namespace linux_facts {

EnvWatch::EnvWatch(std::initializer_list<const char *> names) {
  for (const char *n : names) slots_.push_back(Slot{n, nullptr, false, std::string()});
}

// setenv and putenv of a new name append to the table, unsetenv shifts what follows, a new
// value of a present name replaces its entry, clearenv and a new array change environ: so the
// same array, length and last entry, and each watched entry still in its place, mean none of
// the watched names changed, in a few compares however long the environment is. A value
// rewritten in its own buffer is caught by comparing the contents.
bool EnvWatch::Unchanged() const {
  if (!primed_ || environ != table_ || chosen_ != ChosenLocaleGeneration()) return false;
  if (environ != nullptr) {
    if (count_ == 0) {
      if (environ[0] != nullptr) return false;
    } else if (environ[count_ - 1] != last_ || environ[count_] != nullptr) {
      return false;
    }
  }
  for (const Slot *s : setSlots_)
    if (environ[s->index] != s->entry || std::strcmp(s->current, s->value.c_str()) != 0) return false;
  return true;
}

bool EnvWatch::Reread() {
  const unsigned chosen = ChosenLocaleGeneration();
  bool changed = !primed_ || chosen != chosen_;
  primed_ = true;
  chosen_ = chosen;
  table_ = environ;
  count_ = 0;
  for (Slot &s : slots_) s.entry = nullptr;
  // One walk: the length, and the first entry of each watched name, as getenv finds it.
  if (environ != nullptr) {
    for (; environ[count_] != nullptr; ++count_) {
      const char *e = environ[count_];
      for (Slot &s : slots_) {
        size_t n = std::strlen(s.name);
        if (s.entry == nullptr && std::strncmp(e, s.name, n) == 0 && e[n] == '=') {
          s.entry = e;
          s.index = count_;
        }
      }
    }
  }
  last_ = count_ > 0 ? environ[count_ - 1] : nullptr;
  for (Slot &s : slots_) {
    const char *v = s.entry ? s.entry + std::strlen(s.name) + 1 : nullptr;
    s.current = v;
    if (v == nullptr) {
      if (s.set) {
        s.set = false;
        s.value.clear();
        changed = true;
      }
    } else if (!s.set || std::strcmp(v, s.value.c_str()) != 0) {
      s.set = true;
      s.value = v;
      changed = true;
    }
  }
  setSlots_.clear();
  for (const Slot &s : slots_)
    if (s.set) setSlots_.push_back(&s);
  return changed;
}

}  // namespace linux_facts
