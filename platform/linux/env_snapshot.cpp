#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "locale_internal.h"

namespace linux_facts {

EnvWatch::EnvWatch(std::initializer_list<const char *> names) {
  for (const char *n : names) slots_.push_back(Slot{n, nullptr, false, std::string()});
}

// setenv, unsetenv and putenv all change a pointer in the environment array, so a mix of those
// pointers tells whether the table can have changed; what it cannot show, a value rewritten
// in its own buffer, the comparison of contents catches.
uint64_t EnvWatch::TableMix() {
  uint64_t mix = reinterpret_cast<uintptr_t>(environ);
  if (environ != nullptr)
    for (char **e = environ; *e != nullptr; ++e)
      mix = mix * 1099511628211ull + reinterpret_cast<uintptr_t>(*e);
  return mix;
}

bool EnvWatch::Changed() {
  const uint64_t mix = TableMix();
  if (primed_ && mix == mix_) {
    bool same = true;
    for (const Slot &s : slots_)
      if (s.set && std::strcmp(s.current, s.value.c_str()) != 0) same = false;
    if (same) return false;
  }
  bool changed = !primed_;
  primed_ = true;
  mix_ = mix;
  for (Slot &s : slots_) {
    const char *v = std::getenv(s.name);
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
  return changed;
}

}  // namespace linux_facts
