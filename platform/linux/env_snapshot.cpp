#include <cstdlib>
#include <cstring>

#include "locale_internal.h"

namespace linux_facts {

EnvWatch::EnvWatch(std::initializer_list<const char *> names) {
  for (const char *n : names) slots_.push_back(Slot{n, false, std::string()});
}

bool EnvWatch::Changed() {
  bool changed = !primed_;
  primed_ = true;
  for (Slot &s : slots_) {
    const char *v = std::getenv(s.name);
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
