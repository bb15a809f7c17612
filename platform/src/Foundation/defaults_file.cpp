// Reading the user's defaults file: bounded before a byte is read, and every refusal in words.
#include <MacPlatform/PropertyList.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "linux_facts/system_files.h"
#include "mp/cf_types.h"
#include "mp/user_defaults.h"

namespace mp {
namespace {

std::string NotAFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory, not a file";
  if (S_ISFIFO(mode)) return "a FIFO, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a file";
  if (S_ISSOCK(mode)) return "a socket, not a file";
  return "not a regular file";
}

std::string OpenProblem(int error) {
  switch (error) {
    case ENOENT:
      return "no such file";
    case EACCES:
      return "permission denied";
    case ENOTDIR:
      return "a part of the path is not a directory";
    default:
      return std::strerror(error);
  }
}

std::string TooLarge(unsigned long long size) {
  return "too large (" + std::to_string(size) + " bytes; a property list has at most " +
         std::to_string(MPPropertyListMaxBytes) + ")";
}

// Opened without blocking (a FIFO or device would never end), a regular file only, its size
// checked before reading, and never more than the limit read: the system files' reader, with
// the reason for a refusal in words.
std::optional<std::string> ReadBoundedFile(const std::string &path, size_t limit, std::string &problem) {
  const linux_facts::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file) return problem = OpenProblem(errno), std::nullopt;
  struct stat st;
  if (::fstat(file.Get(), &st) != 0) return problem = OpenProblem(errno), std::nullopt;
  if (!S_ISREG(st.st_mode)) return problem = NotAFile(st.st_mode), std::nullopt;
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit)
    return problem = TooLarge(static_cast<unsigned long long>(st.st_size)), std::nullopt;
  errno = 0;
  std::optional<std::string> bytes = linux_facts::ReadRegularFile(file.Get(), limit);
  if (!bytes) problem = errno != 0 ? OpenProblem(errno) : "grew past the limit while it was read";
  return bytes;
}

const char *KindPhrase(CFTypeRef value) {
  switch (CFGetTypeID(value)) {
    case kTypeString:
      return "a string";
    case kTypeNumber:
      return CFNumberIsFloatType(static_cast<CFNumberRef>(value)) ? "a real" : "an integer";
    case kTypeBoolean:
      return "a boolean";
    case kTypeDate:
      return "a date";
    case kTypeData:
      return "data";
    case kTypeDictionary:
      return "a dictionary";
    case kTypeArray:
      return "an array";
    default:
      return "a value";
  }
}

// The first element of an array that is not a string, or null.
CFTypeRef FirstNotString(CFArrayRef array) {
  for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
    CFTypeRef v = CFArrayGetValueAtIndex(array, i);
    if (CFGetTypeID(v) != kTypeString) return v;
  }
  return nullptr;
}

}  // namespace

std::string DescribeValue(CFTypeRef value) {
  if (CFGetTypeID(value) == kTypeArray) {
    if (CFTypeRef odd = FirstNotString(static_cast<CFArrayRef>(value)))
      return std::string("an array holding ") + KindPhrase(odd);
  }
  return KindPhrase(value);
}

bool HoldsKind(CFTypeRef value, ValueKind kind) {
  if (kind == ValueKind::kString) return CFGetTypeID(value) == kTypeString;
  return CFGetTypeID(value) == kTypeArray && !FirstNotString(static_cast<CFArrayRef>(value));
}

DefaultsFile ReadDefaultsFile(const std::string &path) {
  DefaultsFile out;
  const std::optional<std::string> bytes = ReadBoundedFile(path, MPPropertyListMaxBytes, out.problem);
  if (!bytes) return out;
  if (bytes->empty()) return out.problem = "an empty file", out;
  MPPropertyListError why;
  CFPropertyListRef plist =
      MPParsePropertyListWithError(reinterpret_cast<const uint8_t *>(bytes->data()), bytes->size(), &why);
  if (!plist) {
    out.problem = DescribePropertyListError(why);
  } else if (CFGetTypeID(plist) != kTypeDictionary) {
    out.problem = std::string("the top value is ") + KindPhrase(plist) + ", not a dictionary";
    CFRelease(plist);
  } else {
    out.dictionary = static_cast<CFDictionaryRef>(plist);
  }
  return out;
}

}  // namespace mp
