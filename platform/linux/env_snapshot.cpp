#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "linux_facts/env_watch.h"

namespace linux_facts {

EnvWatch::EnvWatch(std::span<const char *const> names) {
  for (const char *n : names) slots_.push_back(Slot{n, false, std::string()});
}

bool EnvWatch::Reread() {
  const unsigned chosen = ChosenLocaleGeneration();
  bool changed = !primed_ || chosen != chosen_;
  primed_ = true;
  chosen_ = chosen;
  table_ = environ;
  count_ = 0;
  std::vector<SetEntry> found(slots_.size(), SetEntry{0, nullptr, nullptr, nullptr, 0});
  // One walk: the length, and the first entry of each watched name, as getenv finds it.
  if (environ != nullptr) {
    for (; environ[count_] != nullptr; ++count_) {
      const char *e = environ[count_];
      for (size_t i = 0; i < slots_.size(); ++i) {
        const size_t n = std::strlen(slots_[i].name);
        if (found[i].entry == nullptr && std::strncmp(e, slots_[i].name, n) == 0 && e[n] == '=')
          found[i] = SetEntry{count_, e, e + n + 1, nullptr, 0};
      }
    }
  }
  lastIndex_ = count_ > 0 ? count_ - 1 : 0;
  last_ = environ != nullptr ? environ[lastIndex_] : nullptr;
  setEntries_.clear();
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot &s = slots_[i];
    const char *v = found[i].current;
    if (v == nullptr) {
      if (s.set) {
        s.set = false;
        s.value.clear();
        changed = true;
      }
      continue;
    }
    if (!s.set || std::strcmp(v, s.value.c_str()) != 0) {
      s.set = true;
      s.value = v;
      changed = true;
    }
    found[i].text = s.value.c_str();  // stays put until the slot is read again
    found[i].size = s.value.size() + 1;
    setEntries_.push_back(found[i]);
  }
  return changed;
}

}  // namespace linux_facts
