#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "linux_facts/env_watch.h"

namespace linux_facts {

namespace {
// The terminator the check reads where there is no table.
char *gNoTable[1] = {nullptr};

// The first and the last bytes of the value that Same compares, as words (a longer value is
// compared with its copy).
void KeepEnds(EnvCheck::Entry &e) {
  const char *t = e.text;
  const size_t n = e.size;
  if (n > 16) {
    e.head = e.tail = 0;
  } else if (n >= 8) {
    e.head = EnvCheck::Load<uint64_t>(t), e.tail = EnvCheck::Load<uint64_t>(t + n - 8);
  } else if (n >= 4) {
    e.head = EnvCheck::Load<uint32_t>(t), e.tail = EnvCheck::Load<uint32_t>(t + n - 4);
  } else if (n >= 2) {
    e.head = EnvCheck::Load<uint16_t>(t), e.tail = EnvCheck::Load<uint16_t>(t + n - 2);
  } else {
    e.head = e.tail = static_cast<uint8_t>(*t);
  }
}
}  // namespace

EnvWatch::EnvWatch(std::span<const char *const> names) {
  if (names.size() > EnvCheck::kMostNames) std::abort();  // a fixed check: a programming error
  for (const char *n : names) slots_.push_back(Slot{n, false, std::string()});
}

bool EnvWatch::Reread() {
  EnvCheck &c = check_;
  const unsigned chosen = ChosenLocaleGeneration();
  bool changed = !c.primed || chosen != c.chosen;
  c.primed = true;
  c.chosen = chosen;
  char **table = environ;
  c.table = table;
  size_t count = 0;
  EnvCheck::Entry found[EnvCheck::kMostNames] = {};
  // One walk: the length, and the first entry of each watched name, as getenv finds it.
  if (table != nullptr) {
    for (; table[count] != nullptr; ++count) {
      const char *e = table[count];
      for (size_t i = 0; i < slots_.size(); ++i) {
        const size_t n = std::strlen(slots_[i].name);
        if (found[i].entry == nullptr && std::strncmp(e, slots_[i].name, n) == 0 && e[n] == '=')
          found[i] = EnvCheck::Entry{&table[count], e, e + n + 1, nullptr, 0, 0, 0};
      }
    }
    c.terminator = &table[count];
    c.lastSlot = &table[count > 0 ? count - 1 : 0];
  } else {
    c.terminator = c.lastSlot = gNoTable;
  }
  c.last = *c.lastSlot;
  c.entryCount = 0;
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot &s = slots_[i];
    const char *v = found[i].value;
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
    EnvCheck::Entry &e = c.entries[c.entryCount++];
    e = found[i];
    e.text = s.value.c_str();  // stays put until the slot is read again
    e.size = s.value.size() + 1;
    KeepEnds(e);
  }
  return changed;
}

}  // namespace linux_facts
