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
// Every bundle alive. A bundle whose executable is loaded is commonly kept for good (its
// bound names must stay valid); the table is where it is still known.
std::vector<Bundle *> &Bundles() {
  static auto *all = new std::vector<Bundle *>();
  return *all;
}
std::mutex gBundlesLock;

struct Bundle : Object {
  explicit Bundle(std::string folder) : Object(kTypeBundle), path(std::move(folder)) {
    std::lock_guard<std::mutex> guard(gBundlesLock);
    Bundles().push_back(this);
  }
  ~Bundle() override {
    std::lock_guard<std::mutex> guard(gBundlesLock);
    auto &all = Bundles();
    all.erase(std::find(all.begin(), all.end(), this));
    if (handle) dlclose(handle);
  }
  std::string path;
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

bool Load(Bundle *b) {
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
  return reinterpret_cast<CFBundleRef>(static_cast<Object *>(new Bundle(u->path)));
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
