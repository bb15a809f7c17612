// File URLs, the folder references they are made from, and reading a file's bytes.
#include <Carbon/Carbon.h>
#include <MacPlatform/PropertyList.h>
#include <fcntl.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "linux_facts/system_files.h"
#include "mp/cf_types.h"
#include "mp/folder_refs.h"

namespace mp {
namespace {

// Builds URL objects from paths, folder references or other URLs, and loads file contents through
// them. FillFolderRef puts a path in a process-wide table and writes only a tag and an index into
// the FSRef; CFURLCreateFromFSRef later turns that index back into the path. URLs hold paths as
// UTF-8, converted from and to UTF-16 strings at the API edge.
constexpr uint8_t kRefMagic[4] = {'M', 'P', 'F', 'S'};

// A deque: a path handed out stays where it is while others are added.
std::deque<std::string> &RefPaths() {
  // Never freed, so pointers from FolderRefPath stay usable even while static objects are being
  // destroyed at exit.
  static auto *paths = new std::deque<std::string>();
  return *paths;
}
std::mutex gRefPathsLock;

std::string PathOf(CFStringRef s) {
  auto *str = As<String>(s, kTypeString);
  return str ? Utf16ToUtf8(str->text) : std::string();
}

CFURLRef NewURL(std::string path, bool isDirectory) {
  return reinterpret_cast<CFURLRef>(static_cast<Object *>(new URL(std::move(path), isDirectory)));
}

}  // namespace

// Equal paths share one entry, and entries are never removed, so an index stays valid for the life
// of the process. If "/a" is the first path added and "/b" the second, filling a ref for "/a"
// again writes index 0.
void FillFolderRef(const std::string &path, FSRef *ref) {
  std::lock_guard<std::mutex> guard(gRefPathsLock);
  auto &paths = RefPaths();
  uint32_t index = 0;
  while (index < paths.size() && paths[index] != path) ++index;
  if (index == paths.size()) paths.push_back(path);
  // Clearing the whole field first leaves no stale bytes, so two refs to the same path hold
  // identical hidden bytes.
  std::memset(ref->hidden, 0, sizeof ref->hidden);
  std::memcpy(ref->hidden, kRefMagic, 4);
  std::memcpy(ref->hidden + 4, &index, sizeof index);
}

const std::string *FolderRefPath(const FSRef *ref) {
  if (!ref || std::memcmp(ref->hidden, kRefMagic, 4) != 0) return nullptr;
  uint32_t index;
  std::memcpy(&index, ref->hidden + 4, sizeof index);
  std::lock_guard<std::mutex> guard(gRefPathsLock);
  // The caller uses this pointer after the lock is released, which relies on stored paths never
  // being changed or erased.
  return index < RefPaths().size() ? &RefPaths()[index] : nullptr;
}

}  // namespace mp

using namespace mp;

extern "C" {

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef path, CFURLPathStyle style,
                                       Boolean isDirectory) {
  std::string p = PathOf(path);
  // PathOf returns an empty string for a reference that is not a string, so the empty test covers
  // that case too.
  if (p.empty() || style != kCFURLPOSIXPathStyle || !CreationAllowed()) return nullptr;
  return NewURL(std::move(p), isDirectory);
}

CFURLRef CFURLCreateFromFSRef(CFAllocatorRef, const struct FSRef *ref) {
  const std::string *p = FolderRefPath(ref);
  if (!p || !CreationAllowed()) return nullptr;
  return NewURL(*p, true);
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef component,
                                               Boolean isDirectory) {
  auto *base = As<URL>(url, kTypeURL);
  if (!base || !As<String>(component, kTypeString) || !CreationAllowed()) return nullptr;
  std::string p = base->path;
  // Adds a separator only where needed: "/a" and "/a/" with component "b" both give "/a/b".
  if (p.empty() || p.back() != '/') p += '/';
  p += PathOf(component);
  return NewURL(std::move(p), isDirectory);
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style) {
  auto *u = As<URL>(url, kTypeURL);
  if (!u || style != kCFURLPOSIXPathStyle) return nullptr;
  // Trailing slashes are dropped, but the root keeps its one: "/a/b//" becomes "/a/b" and "/"
  // stays "/".
  std::string p = u->path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // Gives null if the path is not valid UTF-8 or creation is refused; the latter is checked inside
  // this call.
  return CreateStringFromUtf8(p);
}

Boolean CFURLCreateDataAndPropertiesFromResource(CFAllocatorRef, CFURLRef url, CFDataRef *resourceData,
                                                 CFDictionaryRef *properties, CFArrayRef,
                                                 int32_t *errorCode) {
  constexpr int32_t kUnknownError = -10, kResourceNotFound = -12;
  // Outputs are cleared before any exit, so a failed call leaves no stale reference behind. No
  // properties are ever produced.
  if (resourceData) *resourceData = nullptr;
  if (properties) *properties = nullptr;
  auto fail = [&](int32_t code) {
    if (errorCode) *errorCode = code;
    return Boolean(false);
  };
  auto *u = As<URL>(url, kTypeURL);
  if (!u) return fail(kUnknownError);
  // Without a place for the data, the call succeeds without opening the file, so true does not
  // show that it exists.
  if (!resourceData) {
    if (errorCode) *errorCode = 0;
    return true;
  }
  if (!CreationAllowed()) return fail(kUnknownError);
  // Absolute paths are the system's, read inside the system root. What is read here are
  // property lists, so one larger than their reader takes is refused before reading.
  const linux_facts::UniqueFd fd =
      u->path[0] == '/'
          ? linux_facts::OpenSystemPath(u->path, O_RDONLY | O_NONBLOCK)
          : linux_facts::UniqueFd(::open(u->path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  // Any failure to open is reported as not found, whatever its cause. O_NONBLOCK keeps the open
  // from waiting on a FIFO that has no writer.
  if (!fd) return fail(kResourceNotFound);
  const std::optional<std::string> text = linux_facts::ReadRegularFile(fd.Get(), MPPropertyListMaxBytes);
  if (!text) return fail(kUnknownError);
  std::vector<uint8_t> bytes(text->begin(), text->end());
  *resourceData = reinterpret_cast<CFDataRef>(static_cast<Object *>(new Data(std::move(bytes))));
  if (errorCode) *errorCode = 0;
  return true;
}

}  // extern "C"
