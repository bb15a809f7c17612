// The concrete Core Foundation objects, for the platform's own units.
#ifndef MACPLATFORM_CF_TYPES_H
#define MACPLATFORM_CF_TYPES_H

#include <MacPlatform/PropertyList.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mp/cf_object.h"

// The platform's own: its units reach these directly, not through the dynamic linker.
#pragma GCC visibility push(hidden)

namespace mp {

struct String : Object {
  explicit String(std::u16string t) : Object(kTypeString), text(std::move(t)) {}
  std::u16string text;
};

struct Array : Object {
  Array() : Object(kTypeArray) {}
  ~Array() override;
  std::vector<const void *> values;
  bool retains = true;
};

struct Dictionary : Object {
  Dictionary() : Object(kTypeDictionary) {}
  ~Dictionary() override;
  std::vector<const void *> keys, values;
  bool retainsKeys = true, retainsValues = true;
};

struct BooleanObject : Object {
  explicit BooleanObject(bool v) : Object(kTypeBoolean), value(v) { MakeImmortal(this); }
  bool value;
};

struct Number : Object {
  Number() : Object(kTypeNumber) {}
  bool isFloat = false;
  int64_t integer = 0;
  double real = 0;
};

struct Date : Object {
  explicit Date(double at) : Object(kTypeDate), time(at) {}
  double time;
};

struct Data : Object {
  explicit Data(std::vector<uint8_t> b) : Object(kTypeData), bytes(std::move(b)) {}
  std::vector<uint8_t> bytes;
};

struct URL : Object {
  URL(std::string p, bool dir) : Object(kTypeURL), path(std::move(p)), isDirectory(dir) {}
  std::string path;  // POSIX, UTF-8
  bool isDirectory;
};

struct TimeZone : Object {
  TimeZone(CFStringRef n) : Object(kTypeTimeZone), name(n) {}
  ~TimeZone() override;
  CFStringRef name;  // owned; null when the zone has no name
};

struct Locale : Object {
  Locale() : Object(kTypeLocale) {}
  bool hasMetricValue = true;
  bool usesMetric = false;
};

// The most UTF-16 units a string holds (ICU converts int32_t lengths); a longer text is
// refused, never cut.
inline constexpr size_t kLongestText = INT32_MAX;

// UTF-8 to UTF-16 with ICU's converter: none for ill-formed input (overlong forms, encoded
// surrogates, beyond U+10FFFF, cut short) or text longer than kLongestText.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);
// UTF-16 to UTF-8, unpaired surrogates as U+FFFD; empty beyond kLongestText / 3 units.
std::string Utf16ToUtf8(std::u16string_view text);

// "line 3, column 7: mismatched tag", or the bare reason when the fault has no place.
std::string DescribePropertyListError(const MPPropertyListError &error);

// A string object not counted as a Create call (for the platform's own answers).
String *NewString(const std::string &utf8);
// Owned copy of a UTF-8 text as a public Create result: null when a fault fires or the text
// is not UTF-8.
CFStringRef CreateStringFromUtf8(const std::string &utf8);

}  // namespace mp

#pragma GCC visibility pop

#endif
