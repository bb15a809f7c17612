// Loading a plug-in module: dlopen (of a private copy when asked), then its REALPluginMain.
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "host/detail/module_file.h"
#include "host/plugin.h"

#ifndef RBHOST_PLUGIN_RELATIVE_PATH
#define RBHOST_PLUGIN_RELATIVE_PATH "rbhost/LocalePlugin.so"
#endif

namespace host {

namespace {

// A private copy of the file, so the loader maps it as a new module whose slots start empty.
// The name is made with mkstemps (a file of one's own, never one already there), then the
// content copied over it.
std::optional<std::string> CopyToTemp(const std::string &path, std::string *error) {
  namespace fs = std::filesystem;
  std::error_code why;
  fs::path dir = fs::temp_directory_path(why);
  if (why) dir = "/tmp";
  std::string pattern = (dir / "rbhost-plugin-XXXXXX.so").string();
  int out = mkstemps(pattern.data(), 3);
  if (out < 0) {
    *error = path + ": cannot make a temporary copy: " + std::strerror(errno);
    return std::nullopt;
  }
  close(out);
  fs::copy_file(path, pattern, fs::copy_options::overwrite_existing, why);
  if (why) {
    *error = path + ": cannot make a temporary copy: " + why.message();
    fs::remove(pattern, why);
    return std::nullopt;
  }
  return pattern;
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
  if (freshCopy) {
    std::optional<std::string> copy = CopyToTemp(path, error);
    if (!copy) return nullptr;
    loaded = *copy;
  }
  // dlopen maps what the headers say without looking at the file's size, and a truncated
  // module then faults inside it; so the file is checked first.
  std::optional<std::string> problem = detail::ModuleFileProblem(loaded);
  void *module = nullptr;
  if (!problem) {
    dlerror();
    module = dlopen(loaded.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) problem = OneLine(dlerror());
  }
  if (freshCopy) unlink(loaded.c_str());
  if (!module) {
    *error = path + ": not a loadable module (" + *problem + ")";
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
