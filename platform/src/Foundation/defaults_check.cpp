// The check of a user-defaults file for its user: what the platform will and will not take.
#include <MacPlatform/Settings.h>

#include <new>
#include <string>

#include "mp/cf_types.h"
#include "mp/user_defaults.h"

namespace mp {
namespace {

const DefaultsKey *KeyNamed(CFStringRef name) {
  for (const DefaultsKey &k : DefaultsKeys())
    if (CFEqual(*k.key, name)) return &k;
  return nullptr;
}

const char *KindWanted(ValueKind kind) {
  return kind == ValueKind::kString ? "a string" : "an array of strings";
}

void Report(MPWarningHandler problem, void *context, const std::string &message) {
  if (problem) problem(message.c_str(), context);
}

}  // namespace
}  // namespace mp

using namespace mp;

extern "C" {

// A C call: a failed allocation is a refusal of its own, as no exception can pass the caller.
const char *MPCheckDefaultsFile(const char *path, MPWarningHandler problem, void *context) try {
  static thread_local std::string refusal;
  if (!path) return (refusal = "no file named").c_str();
  DefaultsFile file = ReadDefaultsFile(path, DefaultsRead::kForCheck);
  if (!file.dictionary) return (refusal = file.problem).c_str();
  auto *d = As<Dictionary>(file.dictionary, kTypeDictionary);
  for (size_t i = 0; i < d->keys.size(); ++i) {
    auto *key = As<String>(d->keys[i], kTypeString);
    const DefaultsKey *known = key ? KeyNamed(reinterpret_cast<CFStringRef>(d->keys[i])) : nullptr;
    const std::string name = key ? Utf16ToUtf8(key->text) : std::string();
    if (!known) {
      Report(problem, context, name + " is not a key the platform reads");
    } else if (!HoldsKind(d->values[i], known->kind)) {
      Report(problem, context,
             name + " should be " + KindWanted(known->kind) + ", not " + DescribeValue(d->values[i]));
    }
  }
  CFRelease(file.dictionary);
  return nullptr;
} catch (const std::bad_alloc &) {
  return "out of memory";
}

}  // extern "C"
