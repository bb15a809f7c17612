// Framework bundles: a folder NAME.framework whose executable NAME is loaded with dlopen.
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "mp/cf_types.h"
#include "mp/state.h"

namespace mp {
namespace {

struct Bundle;
// Every bundle alive, at most one per folder while it lives, as the system keeps them: a
// plug-in that makes its framework's bundle at each load and keeps it for good adds a
// reference, not a bundle. A bundle whose executable is loaded is commonly kept for good (its
// bound names must stay valid); the table is where it is still known.
std::vector<Bundle *> &Bundles() {
  static auto *all = new std::vector<Bundle *>();
  return *all;
}
std::mutex gBundlesLock;

struct Bundle : Object {
  explicit Bundle(std::string folder) : Object(kTypeBundle), path(std::move(folder)) {}
  ~Bundle() override {
    {
      std::lock_guard<std::mutex> guard(gBundlesLock);
      auto &all = Bundles();
      all.erase(std::find(all.begin(), all.end(), this));
    }
    if (handle) dlclose(handle);
  }
  std::string path;
  // One bundle may be in the hands of any number of threads, each loading a plug-in.
  std::mutex loadLock;
  void *handle = nullptr;

  std::string Executable() const {
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    name = name.substr(name.find_last_of('/') + 1);
    const std::string suffix = ".framework";
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      name.resize(name.size() - suffix.size());
    return path + "/" + name;
  }
};

// The folder's bundle, retained, or a new one. A bundle whose last reference went is on its
// way out (its destructor waits for the lock to leave the table) and is not handed out again.
Bundle *BundleOf(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::lock_guard<std::mutex> guard(gBundlesLock);
  for (Bundle *b : Bundles()) {
    if (b->path != folder) continue;
    long refs = b->refs.load(std::memory_order_relaxed);
    while (refs > 0)
      if (b->refs.compare_exchange_weak(refs, refs + 1, std::memory_order_relaxed)) return b;
  }
  auto *made = new Bundle(std::move(folder));
  Bundles().push_back(made);
  return made;
}

bool Load(Bundle *b) {
  std::lock_guard<std::mutex> guard(b->loadLock);
  if (b->handle) return true;
  b->handle = dlopen(b->Executable().c_str(), RTLD_NOW | RTLD_LOCAL);
  return b->handle != nullptr;
}

}  // namespace
}  // namespace mp

using namespace mp;

extern "C" {

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
  auto *u = As<URL>(bundleURL, kTypeURL);
  if (EventLogOn()) LogEvent("CFBundleCreate");
  if (!u || !CreationAllowed()) return nullptr;
  struct stat st;
  if (::stat(u->path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  return reinterpret_cast<CFBundleRef>(static_cast<Object *>(BundleOf(u->path)));
}

Boolean CFBundleLoadExecutable(CFBundleRef bundle) {
  auto *b = As<Bundle>(bundle, kTypeBundle);
  if (EventLogOn()) LogEvent("CFBundleLoadExecutable");
  return b && Load(b);
}

void *CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef name) {
  auto *b = As<Bundle>(bundle, kTypeBundle);
  auto *n = As<String>(name, kTypeString);
  if (!b || !n) return nullptr;
  const std::string symbol = Utf16ToUtf8(n->text);
  if (EventLogOn()) LogEvent("CFBundleGetFunctionPointerForName " + symbol);
  if (!Load(b)) return nullptr;
  return dlsym(b->handle, symbol.c_str());
}

}  // extern "C"
