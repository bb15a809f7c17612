#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "linux_facts/env_watch.h"

namespace linux_facts {

namespace {
constexpr uint64_t kChosenStep = uint64_t{2} << 32;  // keeps the high half odd
constexpr uint64_t kSettingsHalf = 0xffffffff;

// The last entry and terminator the check reads where there is no entry, and the word its
// probes read where no entry fits them.
char *const gNoEntries[2] = {nullptr, nullptr};
constexpr char kNoValue[8] = {};

// The probes of an entry whose bytes from some eight on include its value's last and its
// terminator, and whose value is at most 16 bytes with it: two unaligned loads inside the
// entry cover them, with no size to test on each check. A shorter value takes bytes of the
// name too, which stay put while the entry does.
bool FitsProbes(const char *entry, const char *value, size_t size) {
  return size <= 16 && static_cast<size_t>(value - entry) + size >= 8;
}
void KeepProbes(EnvCheck::Probe (&probes)[2], const char *entry, const std::string &name,
                const std::string &value) {
  // The entry as read, from the copies, so the probes agree with what Changed answered.
  const std::string bytes = name + '=' + value + '\0';
  const size_t end = bytes.size();
  const size_t first = value.size() + 1 >= 8 ? name.size() + 1 : end - 8;
  probes[0] = EnvCheck::Probe{entry + first, EnvCheck::Load(bytes.data() + first)};
  probes[1] = EnvCheck::Probe{entry + end - 8, EnvCheck::Load(bytes.data() + end - 8)};
}
}  // namespace

std::atomic<uint64_t> gGenerations{uint64_t{1} << 32};

void NoteChosenLocaleChanged() {
  gGenerations.fetch_add(kChosenStep, std::memory_order_release);
}

void PublishSettingsGeneration(uint32_t generation) {
  const uint64_t settings = (uint64_t{generation} << 3) & kSettingsHalf;
  uint64_t was = gGenerations.load(std::memory_order_relaxed);
  while (!gGenerations.compare_exchange_weak(was, (was & ~kSettingsHalf) | settings,
                                             std::memory_order_release, std::memory_order_relaxed)) {
  }
}

bool EnvCheck::RestHolds() const {
  for (size_t i = 0; i < restCount; ++i) {
    const Entry &e = rest[i];
    if (*e.slot != e.entry) return false;
    if (e.text == nullptr ? !Same(e.probes) : std::memcmp(e.value, e.text, e.size) != 0) return false;
  }
  return true;
}

bool EnvCheck::HoldsWithRest() const {
  return TableHolds() && RestHolds();
}

EnvWatch::EnvWatch(std::span<const char *const> names) {
  if (names.size() > EnvCheck::kMostNames) std::abort();  // a fixed check: a programming error
  for (const char *n : names) slots_.push_back(Slot{n, false, std::string()});
}

bool EnvWatch::Reread() {
  EnvCheck &c = check_;
  const uint64_t generations = Generations();
  bool changed = c.word == 0 || (generations ^ c.word) >> 32 != 0;  // the first read, or another choice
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
          found[i] = EnvCheck::Entry{&table[count], e, {}, e + n + 1, nullptr, 0};
      }
    }
  }
  c.lastPair = count > 0 ? &table[count - 1] : gNoEntries;
  c.last = *c.lastPair;
  // With no entry, table[0] is where one would come.
  c.firstSlot = table != nullptr && count == 0 ? &table[0] : c.lastPair;
  c.first = *c.firstSlot;
  for (EnvCheck::Probe &p : c.probes) p = EnvCheck::Probe{kNoValue, 0};
  bool probed = false;
  c.restCount = 0;
  c.rest = rest_;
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
    const EnvCheck::Entry &e = found[i];
    const bool fits = FitsProbes(e.entry, v, s.value.size() + 1);
    if (!probed && fits) {
      probed = true;
      c.firstSlot = e.slot;
      c.first = e.entry;
      KeepProbes(c.probes, e.entry, s.name, s.value);
      continue;
    }
    EnvCheck::Entry &kept = rest_[c.restCount++];
    kept = e;
    if (fits) {
      KeepProbes(kept.probes, e.entry, s.name, s.value);
    } else {
      kept.text = s.value.c_str();  // stays put until the slot is read again
      kept.size = s.value.size() + 1;
    }
  }
  c.word = generations | (c.restCount > 0 ? EnvCheck::kRest : 0);
  return changed;
}

}  // namespace linux_facts
