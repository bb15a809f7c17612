#include "defaults_check.h"

#include <MacPlatform/PropertyList.h>

#include "files.h"

namespace rbhost {

namespace {
constexpr size_t kDefaultsLimit = 1 << 20;
}

bool CheckDefaultsFile(const std::string &path, std::vector<std::string> *warnings, std::string *error) {
  (void)warnings;
  if (std::optional<std::string> refusal = RefuseUnlessFile("defaults file", path)) {
    *error = *refusal;
    return false;
  }
  std::optional<std::string> bytes = ReadRegularFile("defaults file", path, kDefaultsLimit, error);
  if (!bytes) return false;
  const char *why = nullptr;
  CFPropertyListRef plist =
      MPParsePropertyList(reinterpret_cast<const uint8_t *>(bytes->data()), bytes->size(), &why);
  bool dictionary = plist && CFGetTypeID(plist) == CFDictionaryGetTypeID();
  if (plist) CFRelease(plist);
  if (!dictionary) {
    *error = "defaults file is not a property list dictionary: " + path + " (" +
             (why != nullptr ? why : "not a dictionary") + ")";
    return false;
  }
  return true;
}

}  // namespace rbhost
