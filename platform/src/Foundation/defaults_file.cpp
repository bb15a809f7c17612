// Reading the user's defaults file: bounded before a byte is read, and every refusal in words.
#include <MacPlatform/PropertyList.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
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

FileStamp StampOfOpen(const struct stat &st) {
  FileStamp s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  s.ctimeNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
  return s;
}

// The bytes of one state of the file, or why there are none, and the stamp of that state.
struct FileRead {
  FileStamp stamp;
  std::shared_ptr<const std::string> bytes;  // shared: a large file is kept once
  std::string problem;
};

// Opened without blocking (a FIFO or device would never end), a regular file only, its size
// checked before reading, and never more than the limit read: the system files' reader, with
// the reason for a refusal in words. A file that changes while it is read (a rewrite by
// truncating and writing) is read again, a few times at most.
FileRead ReadBoundedFile(const std::string &path, size_t limit) {
  FileRead r;
  const linux_facts::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file) return r.problem = OpenProblem(errno), r;
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct stat before, after;
    if (::fstat(file.Get(), &before) != 0) return r.problem = OpenProblem(errno), r;
    r.stamp = StampOfOpen(before);
    if (!S_ISREG(before.st_mode)) return r.problem = NotAFile(before.st_mode), r;
    if (before.st_size < 0 || static_cast<unsigned long long>(before.st_size) > limit)
      return r.problem = TooLarge(static_cast<unsigned long long>(before.st_size)), r;
    if (::lseek(file.Get(), 0, SEEK_SET) != 0) return r.problem = OpenProblem(errno), r;
    errno = 0;
    std::optional<std::string> bytes = linux_facts::ReadRegularFile(file.Get(), limit);
    if (bytes) r.bytes = std::make_shared<const std::string>(std::move(*bytes));
    if (!r.bytes) {
      r.problem = errno == ENOMEM ? "out of memory"
                  : errno != 0    ? OpenProblem(errno)
                                  : "grew past the limit while it was read";
      return r;
    }
    if (::fstat(file.Get(), &after) == 0 && StampOfOpen(after) == r.stamp) return r;
  }
  r.bytes.reset();
  r.problem = "it kept changing while it was read";
  return r;
}

// The last read, by path: while the path's stamp is that read's, its bytes serve again.
std::mutex gLastReadLock;
std::string gLastReadPath;
FileRead gLastRead;

bool gCheckedReadPending = false;  // the last read was a check's, and nothing has used it since

FileRead ReadOncePerChange(const std::string &path, DefaultsRead how) {
  const FileStamp now = StampOf(path);
  std::lock_guard<std::mutex> lock(gLastReadLock);
  const bool same = gLastReadPath == path;
  const bool firstUseOfCheck = same && how == DefaultsRead::kFirstUse && gCheckedReadPending;
  if (same && how != DefaultsRead::kForCheck) gCheckedReadPending = false;
  if (firstUseOfCheck || (same && now.exists && gLastRead.stamp == now)) {
    if (how == DefaultsRead::kForCheck) gCheckedReadPending = true;
    return gLastRead;
  }
  gLastRead = ReadBoundedFile(path, MPPropertyListMaxBytes);
  gLastReadPath = path;
  gCheckedReadPending = how == DefaultsRead::kForCheck;
  return gLastRead;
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

FileStamp StampOf(const std::string &path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return FileStamp{};
  return StampOfOpen(st);
}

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

DefaultsFile ReadDefaultsFile(const std::string &path, DefaultsRead how) {
  DefaultsFile out;
  const FileRead read = ReadOncePerChange(path, how);
  out.stamp = read.stamp;
  const std::shared_ptr<const std::string> &bytes = read.bytes;
  if (!bytes) return out.problem = read.problem, out;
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
