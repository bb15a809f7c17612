// The eleven user-defaults values: an optional override file over the locale's own.
#ifndef MACPLATFORM_USER_DEFAULTS_H
#define MACPLATFORM_USER_DEFAULTS_H

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/Foundation.h>

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <span>
#include <string>

// The platform's own: its units reach these directly, not through the dynamic linker.
#pragma GCC visibility push(hidden)

namespace mp {

// Brings the snapshot up to date with its sources, then answers answer (so that a caller's last
// act can be this call); cheap when nothing changed. Any thread may call it: each keeps its own
// quick check, and one rebuilds at a time.
const void *RefreshedUserDefaults(const void *answer);
// The keys by the addresses of their constants, and the value under each (borrowed, null when
// absent), as a read looks them up. A value once handed out is kept by the snapshot for the life
// of the process (one object per distinct value), so a reader on any thread may retain it, or
// use it with no pool, however the sources change meanwhile.
struct DefaultsTable {
  static constexpr size_t kKeys = 11;
  const void *keys[kKeys];
  std::atomic<const void *> values[kKeys];
};
extern DefaultsTable gDefaultsTable;
// The value under a key given by another string of a key's text; null for what is not a string.
const void *EqualKeyValue(const void *key);
// The value under a key, or null. Inline: every read asks, most with a key constant.
inline const void *UserDefaultsValue(const void *key) {
#pragma GCC unroll 11  // each key a compare that falls through when it misses
  for (size_t i = 0; i < DefaultsTable::kKeys; ++i)
    if (gDefaultsTable.keys[i] == key) return gDefaultsTable.values[i].load(std::memory_order_acquire);
  return EqualKeyValue(key);
}

// What the plug-in reads under a key; a value of another kind it takes as absent.
enum class ValueKind { kStringArray, kString };
struct DefaultsKey {
  NSString *const *key;
  const char *name;
  ValueKind kind;
};
[[gnu::visibility("default")]] std::span<const DefaultsKey> DefaultsKeys();  // tests read it

// What tells one state of a file from another: its identity, size and times. A path that
// names nothing has the stamp of no file.
struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtimeNs = 0, ctimeNs = 0;
  bool operator==(const FileStamp &) const = default;
};
FileStamp StampOf(const std::string &path);

// The defaults file parsed: an owned dictionary, or null and why the file cannot be used, in
// words for the user ("a directory, not a file", "line 3, column 7: mismatched tag").
struct DefaultsFile {
  CFDictionaryRef dictionary = nullptr;
  std::string problem;
  FileStamp stamp;  // of the state read (no file: none)
};
// Every reader of the file (the check, each refresh of the snapshot) comes here: the file is
// read once per change of its stamp, and all of them parse the same bytes. What a check read
// (kForCheck) is what the first use of that file after it (kFirstUse) sees, whatever happened
// to the file in between; a later change is read at the next refresh.
enum class DefaultsRead { kOncePerChange, kForCheck, kFirstUse };
DefaultsFile ReadDefaultsFile(const std::string &path, DefaultsRead how = DefaultsRead::kOncePerChange);

// A value's kind in words: "a string", "an integer", "an array holding a date", ...; the
// array's phrase names its first element that is not a string.
std::string DescribeValue(CFTypeRef value);
// Whether the plug-in can read the value under a key of this kind.
bool HoldsKind(CFTypeRef value, ValueKind kind);

}  // namespace mp

#pragma GCC visibility pop

#endif
