// User defaults. The objects are built once per state of their sources (the override file's
// identity and modification time, the locale variables) and handed out from then on, so a
// warm read does no parsing and no locale work.
#include "mp/user_defaults.h"

#include <Foundation/Foundation.h>
#include <MacPlatform/PropertyList.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "linux_facts/linux_facts.h"
#include "mp/cf_types.h"
#include "mp/state.h"

extern "C" {
#define MP_KEY(name) \
  NSString *const name = reinterpret_cast<NSString *>(const_cast<__CFString *>(CFSTR(#name)))
MP_KEY(NSShortWeekDayNameArray);
MP_KEY(NSWeekDayNameArray);
MP_KEY(NSShortMonthNameArray);
MP_KEY(NSMonthNameArray);
MP_KEY(NSAMPMDesignation);
MP_KEY(NSPositiveCurrencyFormatString);
MP_KEY(NSNegativeCurrencyFormatString);
MP_KEY(NSInternationalCurrencyString);
MP_KEY(NSDecimalSeparator);
MP_KEY(NSThousandsSeparator);
MP_KEY(NSCurrencySymbol);
#undef MP_KEY
}

namespace mp {
namespace {

constexpr size_t kKeys = 11;

// Addresses of the constants: fixed at load, so no guard is tested on the way to them.
constexpr NSString *const *kKeyRefs[kKeys] = {&NSShortWeekDayNameArray,
                                              &NSWeekDayNameArray,
                                              &NSShortMonthNameArray,
                                              &NSMonthNameArray,
                                              &NSAMPMDesignation,
                                              &NSPositiveCurrencyFormatString,
                                              &NSNegativeCurrencyFormatString,
                                              &NSInternationalCurrencyString,
                                              &NSDecimalSeparator,
                                              &NSThousandsSeparator,
                                              &NSCurrencySymbol};

struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtimeNs = 0;
  bool operator==(const FileStamp &) const = default;
};

struct Snapshot {
  bool built = false;
  unsigned generation = 0;
  FileStamp stamp;
  // The locale layer keeps one snapshot object per locale choice for the life of the process,
  // so its address tells whether the locale changed.
  const linux_facts::LocaleDefaults *locale = nullptr;
  std::array<const void *, kKeys> values{};
};

Snapshot g_snapshot;

FileStamp StampOf(const std::string &path) {
  FileStamp s;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return s;
}

const void *StringValue(const std::string &utf8) {
  return static_cast<Object *>(NewString(utf8));
}

const void *ArrayValue(const std::vector<std::string> &texts) {
  auto *a = new Array();
  for (const auto &t : texts) a->values.push_back(StringValue(t));  // the array takes each reference
  return static_cast<Object *>(a);
}

const void *LocaleValue(size_t index, const linux_facts::LocaleDefaults &d) {
  switch (index) {
    case 0:
      return ArrayValue(d.shortWeekDays);
    case 1:
      return ArrayValue(d.weekDays);
    case 2:
      return ArrayValue(d.shortMonths);
    case 3:
      return ArrayValue(d.months);
    case 4:
      return ArrayValue(d.amPm);
    case 5:
      return StringValue(d.positiveCurrencyFormat);
    case 6:
      return StringValue(d.negativeCurrencyFormat);
    case 7:
      return StringValue(d.internationalCurrency);
    case 8:
      return StringValue(d.decimalSeparator);
    case 9:
      return StringValue(d.thousandsSeparator);
    default:
      return StringValue(d.currencySymbol);
  }
}

// The override file's values for the eleven keys; a file that cannot be read or is not a
// dictionary gives none.
void ReadOverrideFile(const std::string &path, std::array<const void *, kKeys> &values) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() <= MPPropertyListMaxBytes)
    bytes.insert(bytes.end(), chunk, chunk + n);
  (void)std::fclose(f);
  CFPropertyListRef plist = MPParsePropertyList(bytes.data(), bytes.size(), nullptr);
  if (!plist) return;
  if (CFGetTypeID(plist) == kTypeDictionary) {
    for (size_t i = 0; i < kKeys; ++i) {
      const void *v = CFDictionaryGetValue(static_cast<CFDictionaryRef>(plist), *kKeyRefs[i]);
      if (v) Retain(AsObject(v));
      values[i] = v;
    }
  }
  Release(AsObject(plist));
}

void Rebuild(Snapshot &s, const State &state, const FileStamp &stamp,
             const linux_facts::LocaleDefaults *locale) {
  PlatformOwnedScope owned;
  for (const void *&v : s.values) {
    if (v) Release(AsObject(v));
    v = nullptr;
  }
  if (state.defaultsFile && stamp.exists) ReadOverrideFile(*state.defaultsFile, s.values);
  if (locale) {
    for (size_t i = 0; i < kKeys; ++i)
      if (!s.values[i]) s.values[i] = LocaleValue(i, *locale);
  }
  s.built = true;
  s.generation = state.defaultsGeneration;
  s.stamp = stamp;
  s.locale = locale;
}

// The override file's stamp decides, or the snapshot is stale anyway.
[[gnu::noinline]] void RefreshWithFile(const State &state, const linux_facts::LocaleDefaults *locale,
                                       bool same) {
  Snapshot &s = g_snapshot;
  FileStamp stamp;
  if (state.defaultsFile) stamp = StampOf(*state.defaultsFile);
  if (!same || !(s.stamp == stamp)) Rebuild(s, state, stamp, locale);
}

}  // namespace

void RefreshUserDefaults() {
  const State &state = Settings();
  const Snapshot &s = g_snapshot;
  const linux_facts::LocaleDefaults *locale =
      state.defaultsOnly ? nullptr : &linux_facts::CurrentLocaleDefaults();
  const bool same = s.built && s.generation == state.defaultsGeneration && s.locale == locale;
  if (same && !state.defaultsFile) return;  // no file to look at: the common case
  RefreshWithFile(state, locale, same);
}

const void *UserDefaultsValue(CFStringRef key) {
  for (size_t i = 0; i < kKeys; ++i) {
    // cppcheck-suppress CastIntegerToAddressAtReturn ; values holds pointers
    if (reinterpret_cast<CFStringRef>(*kKeyRefs[i]) == key) return g_snapshot.values[i];
  }
  for (size_t i = 0; i < kKeys; ++i) {
    // cppcheck-suppress CastIntegerToAddressAtReturn ; values holds pointers
    if (CFEqual(*kKeyRefs[i], key)) return g_snapshot.values[i];
  }
  return nullptr;
}

}  // namespace mp
