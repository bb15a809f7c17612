// User defaults. The objects are built once per state of their sources (the override file's
// identity and modification time, the locale variables) and handed out from then on, so a
// warm read does no parsing and no locale work.
#include "mp/user_defaults.h"

#include <Foundation/Foundation.h>
#include <pthread.h>
#include <sys/stat.h>

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "linux_facts/env_watch.h"
#include "linux_facts/linux_facts.h"
#include "mp/cf_types.h"
#include "mp/defaults_watch.h"
#include "mp/state.h"

// The keys, each written once: its name (also the exported constant's), the kind of value the
// plug-in reads under it, and the member of the locale's defaults that answers it.
#define MP_USER_DEFAULTS_KEYS(X)                                     \
  X(NSShortWeekDayNameArray, kStringArray, shortWeekDays)            \
  X(NSWeekDayNameArray, kStringArray, weekDays)                      \
  X(NSShortMonthNameArray, kStringArray, shortMonths)                \
  X(NSMonthNameArray, kStringArray, months)                          \
  X(NSAMPMDesignation, kStringArray, amPm)                           \
  X(NSPositiveCurrencyFormatString, kString, positiveCurrencyFormat) \
  X(NSNegativeCurrencyFormatString, kString, negativeCurrencyFormat) \
  X(NSInternationalCurrencyString, kString, internationalCurrency)   \
  X(NSDecimalSeparator, kString, decimalSeparator)                   \
  X(NSThousandsSeparator, kString, thousandsSeparator)               \
  X(NSCurrencySymbol, kString, currencySymbol)

extern "C" {
#define MP_DEFINE_KEY(name, kind, member) \
  NSString *const name = reinterpret_cast<NSString *>(const_cast<__CFString *>(CFSTR(#name)));
MP_USER_DEFAULTS_KEYS(MP_DEFINE_KEY)
#undef MP_DEFINE_KEY
}

namespace mp {
namespace {

using linux_facts::LocaleDefaults;
using TextList = std::vector<std::string> LocaleDefaults::*;
using Text = std::string LocaleDefaults::*;
using TextIfAny = std::optional<std::string> LocaleDefaults::*;

constexpr ValueKind KindOf(TextList) {
  return ValueKind::kStringArray;
}
constexpr ValueKind KindOf(Text) {
  return ValueKind::kString;
}
constexpr ValueKind KindOf(TextIfAny) {
  return ValueKind::kString;
}
#define MP_CHECK_KIND(name, kind, member)                           \
  static_assert(KindOf(&LocaleDefaults::member) == ValueKind::kind, \
                #name " is a " #kind " key answered by a member of another kind");
MP_USER_DEFAULTS_KEYS(MP_CHECK_KIND)
#undef MP_CHECK_KIND

// Addresses of the constants: fixed at load, so no guard is tested on the way to them.
constexpr DefaultsKey kKeys[] = {
#define MP_KEY_ROW(name, kind, member) {&(name), #name, ValueKind::kind},
    MP_USER_DEFAULTS_KEYS(MP_KEY_ROW)
#undef MP_KEY_ROW
};
constexpr size_t kKeyCount = std::size(kKeys);

const void *StringValue(const std::string &utf8) {
  return static_cast<Object *>(NewString(utf8));
}
const void *LocaleValue(const std::string &text) {
  return StringValue(text);
}
const void *LocaleValue(const std::optional<std::string> &text) {  // none: the key is absent
  return text ? StringValue(*text) : nullptr;
}
const void *LocaleValue(const std::vector<std::string> &texts) {
  auto *a = new Array();
  for (const auto &t : texts) a->values.push_back(StringValue(t));  // the array takes each reference
  return static_cast<Object *>(a);
}
using Values = std::array<const void *, kKeyCount>;

// The locale's value under each key the file layer lacks, in the order of kKeys.
void FillFromLocale(Values &values, const Values &fileValues, const LocaleDefaults &d) {
  size_t i = 0;
#define MP_LOCALE_VALUE(name, kind, member)              \
  if (!fileValues[i]) values[i] = LocaleValue(d.member); \
  ++i;
  MP_USER_DEFAULTS_KEYS(MP_LOCALE_VALUE)
#undef MP_LOCALE_VALUE
}

void ReleaseAll(Values &values) {
  for (const void *&v : values) {
    if (v) Release(AsObject(v));
    v = nullptr;
  }
}

// Under gRefreshLock: the sources as last seen and the layers built from them.
struct Snapshot {
  bool built = false;
  unsigned generation = 0;
  FileStamp stamp;
  // The locale layer keeps one snapshot object per locale choice for the life of the process,
  // so its address tells whether the locale changed.
  const LocaleDefaults *locale = nullptr;
  // The file's layer as last read well, kept while a later read of the same file fails.
  Values fileValues{};
  bool fileReadWell = false;
  Values localeValues{};  // owned, for the keys the file layer lacks
  // Every distinct value published under each key, with a reference of its own, for good: a
  // reader may be between loading a value and retaining it while another thread rebuilds.
  std::array<std::vector<const void *>, kKeyCount> published;
};

std::mutex gRefreshLock;
Snapshot gSnapshot;

// Each thread's quick check, so a read takes no lock: a copy of its watch's check of the locale
// variables and the chosen locale, whose word also holds the settings' generation as of the
// refresh and, as a flag, whether a file is set. Initial-exec and trivial, as the pools'
// (objc.cpp); the check first, so every read touches the block's first two cache lines alone.
constexpr uint64_t kFileSet = 2;  // a flag of the check's word of its own (EnvCheck::kFlags)
static_assert((kFileSet & linux_facts::EnvCheck::kFlags) == kFileSet &&
              kFileSet != linux_facts::EnvCheck::kRest);
struct alignas(64) ThreadCheck {
  linux_facts::EnvCheck locale;  // localeWatch's, as of its last read; never holds before one
  bool refreshing;               // a warning handler called from inside a rebuild reads the table as it is
  unsigned fileChanges;          // the defaults file's watch as this thread last looked at the file
  linux_facts::EnvWatch *localeWatch;
};
[[gnu::tls_model("initial-exec")]] thread_local ThreadCheck tCheck;

// At the thread's end; a read after it (from another key's destructor) starts over.
void DeleteWatch(void *watch) {
  delete static_cast<linux_facts::EnvWatch *>(watch);
  tCheck.localeWatch = nullptr;
  tCheck.locale.word = 0;
}
pthread_key_t MakeWatchKey() {
  pthread_key_t key;
  (void)pthread_key_create(&key, DeleteWatch);
  return key;
}
const pthread_key_t gWatchKey = MakeWatchKey();

// Reads the file's layer again. A file that read well before and cannot be read now keeps
// what it gave, with a warning: a file being rewritten or removed under a running program
// should not switch it to other values halfway.
void ReadFileLayer(Snapshot &s, const std::string &path, DefaultsRead how) {
  DefaultsFile file = ReadDefaultsFile(path, how);
  s.stamp = file.stamp;
  if (!file.dictionary) {
    linux_facts::Warn(s.fileReadWell ? "defaults file " + path + " could not be read again (" + file.problem +
                                           "); the values read before stay"
                                     : "defaults file " + path + " could not be read (" + file.problem + ")");
    return;
  }
  ReleaseAll(s.fileValues);
  for (size_t i = 0; i < kKeyCount; ++i) {
    const void *v = CFDictionaryGetValue(file.dictionary, *kKeys[i].key);
    if (v && !HoldsKind(v, kKeys[i].kind)) v = nullptr;  // read as absent: the locale's shows through
    if (v) Retain(AsObject(v));
    s.fileValues[i] = v;
  }
  Release(AsObject(file.dictionary));
  s.fileReadWell = true;
}

// The object to publish for v under key i: one published before with the same contents, or v,
// kept from now on.
const void *Published(Snapshot &s, size_t i, const void *v) {
  if (!v) return nullptr;
  for (const void *p : s.published[i])
    if (CFEqual(p, v)) return p;
  Retain(AsObject(v));
  KeepForGood(AsObject(v));  // held from here on for good
  s.published[i].push_back(v);
  return v;
}

// What the snapshot reads of the settings, copied under their lock.
struct Sources {
  std::optional<std::string> defaultsFile;
  bool defaultsOnly;
  unsigned defaultsGeneration;
};

void Rebuild(Snapshot &s, const Sources &state, const FileStamp &stamp, const LocaleDefaults *locale) {
  PlatformOwnedScope owned;
  if (!s.built || s.generation != state.defaultsGeneration) {  // another file, or none
    ReleaseAll(s.fileValues);
    s.fileReadWell = false;
    s.stamp = stamp;
    if (state.defaultsFile) ReadFileLayer(s, *state.defaultsFile, DefaultsRead::kFirstUse);
  } else if (state.defaultsFile && !(s.stamp == stamp)) {
    ReadFileLayer(s, *state.defaultsFile, DefaultsRead::kOncePerChange);
  }
  ReleaseAll(s.localeValues);
  if (locale) FillFromLocale(s.localeValues, s.fileValues, *locale);
  for (size_t i = 0; i < kKeyCount; ++i) {
    gDefaultsTable.values[i].store(Published(s, i, s.fileValues[i] ? s.fileValues[i] : s.localeValues[i]),
                                   std::memory_order_release);
  }
  s.built = true;
  s.generation = state.defaultsGeneration;
  s.locale = locale;
}

// Asks every source: the locale layer's, the settings, the override file's stamp. They are read
// one after another, so they make one state, one that was in force, only if no two of them
// changed meanwhile: a thread held up between them (by the lock, or the scheduler) could
// otherwise pair a locale with a file that were never in force together. With the settings as
// they were and one of the locale and the file as it was, all held when the other was read.
[[gnu::noinline]] void RefreshFromSources(ThreadCheck &t) {
  if (t.refreshing) return;
  if (t.localeWatch == nullptr) {
    t.localeWatch = new linux_facts::EnvWatch(linux_facts::LocaleDefaultsVariables());
    (void)pthread_setspecific(gWatchKey, t.localeWatch);  // deleted when the thread ends
  }
  std::lock_guard<std::mutex> lock(gRefreshLock);
  t.refreshing = true;
  uint64_t generations;
  Sources state;
  const LocaleDefaults *locale;
  FileStamp stamp;
  // Sources that keep changing together get a few more reads, not a thread held for good.
  for (int attempt = 0;; ++attempt) {
    (void)t.localeWatch->Changed();  // primed for the next quick check, whichever way this came
    generations = t.localeWatch->Check().word & ~linux_facts::EnvCheck::kFlags;
    // Read under the rebuild's lock, so no rebuild from older sources follows a newer one.
    state = ReadSettings([](const State &st) {
      return Sources{st.defaultsFile, st.defaultsOnly, st.defaultsGeneration};
    });
    // Polled before the locale and the file are looked at: whatever changes after this shows on
    // the next read, and whether the file changed while the locale was read shows below.
    t.fileChanges = kNotWatched;
    if (state.defaultsFile) {
      WatchDefaultsFile(*state.defaultsFile);
      t.fileChanges = PollDefaultsFile();
    }
    locale = state.defaultsOnly ? nullptr : &linux_facts::CurrentLocaleDefaults();
    stamp = state.defaultsFile ? StampOf(*state.defaultsFile) : FileStamp{};
    if (attempt == 16) break;
    if (linux_facts::Generations() != generations) continue;
    if (!state.defaultsFile || t.localeWatch->Unchanged()) break;
    const bool fileAsItWas = t.fileChanges != kNotWatched ? PollDefaultsFile() == t.fileChanges
                                                          : StampOf(*state.defaultsFile) == stamp;
    if (fileAsItWas) break;
  }
  t.locale = t.localeWatch->Check();
  if (state.defaultsFile) t.locale.word |= kFileSet;
  Snapshot &s = gSnapshot;
  const bool same = s.built && s.generation == state.defaultsGeneration && s.locale == locale;
  if (!same || !(s.stamp == stamp)) Rebuild(s, state, stamp, locale);
  // A layer of another state of the file than the one looked at (the check's read, kept for the
  // first use, or a read that failed) is read again on the next call, as the file may have changed.
  if (!(s.stamp == stamp)) t.fileChanges = kNotWatched;
  t.refreshing = false;
}

}  // namespace

std::span<const DefaultsKey> DefaultsKeys() {
  return kKeys;
}

namespace {
[[gnu::noinline]] const void *RefreshedSlowly(const void *answer) {
  RefreshFromSources(tCheck);
  return answer;
}
}  // namespace

// With a file set: the kernel's word on it. Out of line, so the path with no file keeps no
// frame.
[[gnu::noinline]] const void *RefreshedWithFile(const void *answer) {
  const ThreadCheck &t = tCheck;
  if (t.fileChanges == kNotWatched || PollDefaultsFile() != t.fileChanges) return RefreshedSlowly(answer);
  return answer;
}

namespace {
// The check's word has flags (more watched entries, a file), or something changed.
[[gnu::noinline]] const void *RefreshedWithFlags(const void *answer, uint64_t differences) {
  const linux_facts::EnvCheck &c = tCheck.locale;
  const uint64_t flags = c.word & linux_facts::EnvCheck::kFlags;
  if (differences != flags || !c.TableHolds() ||
      ((flags & linux_facts::EnvCheck::kRest) != 0 && !c.RestHolds()))
    return RefreshedSlowly(answer);
  if ((flags & kFileSet) != 0) return RefreshedWithFile(answer);
  return answer;
}
}  // namespace

const void *RefreshedUserDefaults(const void *answer) {
  const linux_facts::EnvCheck &c = tCheck.locale;
  // The common case in three tests and jumps: the same settings, chosen locale and table with
  // no flag, then the table's end and a locale variable as they were. A thread that never
  // refreshed has a word of zero, which differs from every one the generations take. With the
  // file as the only layer the variables are watched too: a change of them refreshes, builds
  // nothing, and costs one slow read in place of a test on every read.
  const uint64_t differences = c.Differences();
  if (differences != 0) [[unlikely]]
    return RefreshedWithFlags(answer, differences);
  if (!c.TableHolds()) [[unlikely]]
    return RefreshedSlowly(answer);
  return answer;
}

DefaultsTable gDefaultsTable;
// The key constants are made above, so the table's keys are filled after them.
namespace {
const bool gKeysFilled = [] {
  static_assert(kKeyCount == DefaultsTable::kKeys);
  for (size_t i = 0; i < kKeyCount; ++i) gDefaultsTable.keys[i] = *kKeys[i].key;
  return true;
}();
}  // namespace

const void *EqualKeyValue(const void *key) {
  if (!As<String>(key, kTypeString)) return nullptr;
  for (size_t i = 0; i < kKeyCount; ++i)
    if (CFEqual(gDefaultsTable.keys[i], key)) return gDefaultsTable.values[i].load(std::memory_order_acquire);
  return nullptr;
}

}  // namespace mp
