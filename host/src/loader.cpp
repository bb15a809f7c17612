// Loading a plug-in module: dlopen (of a private copy when asked), then its REALPluginMain.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/plugin.h"

#ifndef RBHOST_PLUGIN_RELATIVE_PATH
#define RBHOST_PLUGIN_RELATIVE_PATH "rbhost/LocalePlugin.so"
#endif

namespace host {

namespace {

// A private copy of the file, so the loader maps it as a new module whose slots start empty.
bool CopyToTemp(const std::string &path, std::string *copy, std::string *error) {
  const char *dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/rbhost-plugin-XXXXXX.so";
  int out = mkstemps(pattern.data(), 3);
  if (out < 0) {
    *error = "cannot make a temporary copy of " + path + ": " + std::strerror(errno);
    return false;
  }
  int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = in >= 0;
  char buffer[1 << 16];
  while (ok) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      ok = errno == EINTR;
      continue;
    }
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno != EINTR) ok = false;
      if (w > 0) done += w;
    }
  }
  if (in >= 0) close(in);
  if (close(out) != 0) ok = false;
  if (!ok) {
    *error = "cannot make a temporary copy of " + path + ": " + std::strerror(errno);
    unlink(pattern.c_str());
    return false;
  }
  *copy = pattern;
  return true;
}

std::string OneLine(const char *text) {
  std::string s = text ? text : "unknown error";
  for (char &c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

}  // namespace

std::unique_ptr<LoadedPlugin> LoadPlugin(const std::string &path, bool freshCopy, std::string *error) {
  std::string ignored;
  if (!error) error = &ignored;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *error = "plug-in not found: " + path;
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "not a plug-in file: " + path;
    return nullptr;
  }
  std::string loaded = path;
  if (freshCopy && !CopyToTemp(path, &loaded, error)) return nullptr;
  dlerror();
  void *module = dlopen(loaded.c_str(), RTLD_NOW | RTLD_LOCAL);
  std::string why = module ? "" : OneLine(dlerror());
  if (freshCopy) unlink(loaded.c_str());
  if (!module) {
    *error = "not a loadable module: " + path + " (" + why + ")";
    return nullptr;
  }
  // The module stays loaded: a plug-in has no unload path, and its records stay in use.
  auto main = reinterpret_cast<REALPluginMainProc>(dlsym(module, "REALPluginMain"));
  if (!main) {
    *error = "not a plug-in (no REALPluginMain): " + path;
    return nullptr;
  }
  return RunPluginMain(main, error);
}

// Beside this library's own file, not the program's: an embedding program lives anywhere.
std::string DefaultPluginPath() {
  Dl_info self{};
  std::string dir = ".";
  if (dladdr(reinterpret_cast<void *>(&DefaultPluginPath), &self) != 0 && self.dli_fname != nullptr) {
    dir = self.dli_fname;
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
  }
  return dir + "/" RBHOST_PLUGIN_RELATIVE_PATH;
}

}  // namespace host
