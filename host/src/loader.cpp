// Loading a plug-in module: the file checked, dlopen of that same file (or of a private copy
// when asked), then its REALPluginMain.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "host/detail/module_file.h"
#include "host/detail/plugin_impl.h"
#include "host/plugin.h"

#ifndef RBHOST_PLUGIN_RELATIVE_PATH
#define RBHOST_PLUGIN_RELATIVE_PATH "rbhost/LocalePlugin.so"
#endif

namespace host {

namespace {

std::string OneLine(const char *text) {
  std::string s = text ? text : "unknown error";
  for (char &c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

// Made absolute once: dlopen looks a name without a slash up on LD_LIBRARY_PATH and in its
// cache, so the file checked and the file mapped could differ.
std::optional<std::string> Absolute(const std::string &path, std::string *error) {
  if (path.starts_with('/')) return path;
  std::error_code why;
  const std::filesystem::path here = std::filesystem::current_path(why);
  if (why) {
    *error = path + ": cannot be found from the current folder: " + why.message();
    return std::nullopt;
  }
  return (here / path).string();
}

bool WriteAll(int fd, const char *bytes, size_t n) {
  while (n > 0) {
    const ssize_t put = write(fd, bytes, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

// A private copy of the open file, so the loader maps it as a new module whose slots start
// empty. The name is made with mkstemps (a file of one's own, never one already there); the
// copy stays open so that it is checked through the same descriptor, and copied is its fstat.
std::optional<std::string> CopyToTemp(const std::string &path, int from, int *copyFd, struct stat *copied,
                                      std::string *error) {
  std::error_code why;
  std::filesystem::path dir = std::filesystem::temp_directory_path(why);
  if (why) dir = "/tmp";
  std::string pattern = (dir / "rbhost-plugin-XXXXXX.so").string();
  const int out = mkstemps(pattern.data(), 3);
  if (out < 0) {
    *error = path + ": cannot make a temporary copy: " + std::strerror(errno);
    return std::nullopt;
  }
  char chunk[65536];
  bool written = true;
  for (off_t at = 0;;) {
    const ssize_t got = pread(from, chunk, sizeof chunk, at);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) break;
    if (got < 0 || !WriteAll(out, chunk, static_cast<size_t>(got))) {
      written = false;
      break;
    }
    at += got;
  }
  if (!written || fstat(out, copied) != 0) {
    *error = path + ": cannot make a temporary copy: " + std::strerror(errno);
    close(out);
    unlink(pattern.c_str());
    return std::nullopt;
  }
  *copyFd = out;
  return pattern;
}

bool SameFile(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// dlsym finds data as readily as code, and a call into data faults: the entry must be a
// function symbol and lie in a segment mapped executable.
bool IsFunction(void *address) {
  Dl_info info{};
  void *found = nullptr;
  if (dladdr1(address, &info, &found, RTLD_DL_SYMENT) == 0) return false;
  const auto *symbol = static_cast<const ElfW(Sym) *>(found);
  if (symbol != nullptr && info.dli_saddr == address) {
    const unsigned type = ELF64_ST_TYPE(symbol->st_info);
    if (type != STT_FUNC && type != STT_GNU_IFUNC) return false;
  }
  struct Search {
    uintptr_t at;
    bool executable;
  } search{reinterpret_cast<uintptr_t>(address), false};
  dl_iterate_phdr(
      [](dl_phdr_info *object, size_t, void *data) {
        auto *s = static_cast<Search *>(data);
        for (ElfW(Half) i = 0; i < object->dlpi_phnum; ++i) {
          const ElfW(Phdr) &p = object->dlpi_phdr[i];
          const uintptr_t begin = object->dlpi_addr + p.p_vaddr;
          if (p.p_type != PT_LOAD || s->at < begin || s->at - begin >= p.p_memsz) continue;
          s->executable = (p.p_flags & PF_X) != 0;
          return 1;
        }
        return 0;
      },
      &search);
  return search.executable;
}

// The module at an absolute path, checked through fd (opened is its fstat) and mapped only if
// the path names that same file before and after dlopen; the problem otherwise. fd is closed
// before dlopen, which needs a descriptor of its own (under a limit of four, one more would fail).
void *OpenCheckedModule(const std::string &absolute, int fd, const struct stat &opened,
                        std::string *problem) {
  struct stat named;
  std::optional<std::string> why = detail::ModuleFileProblem(fd, opened);
  close(fd);
  if (why) {
    *problem = *why;
    return nullptr;
  }
  if (stat(absolute.c_str(), &named) != 0 || !SameFile(opened, named)) {
    *problem = "the file was replaced while it was checked";
    return nullptr;
  }
  dlerror();
  void *module = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    *problem = OneLine(dlerror());
    return nullptr;
  }
  if (stat(absolute.c_str(), &named) != 0 || !SameFile(opened, named)) {
    dlclose(module);
    *problem = "the file was replaced while it was loaded";
    return nullptr;
  }
  return module;
}

}  // namespace

std::unique_ptr<LoadedPlugin> LoadPlugin(const std::string &path, bool freshCopy, std::string *error,
                                         LoadFault *fault) {
  std::string ignored;
  if (!error) error = &ignored;
  LoadFault unused = LoadFault::kNone;
  if (!fault) fault = &unused;
  *fault = LoadFault::kSystem;  // until the reason is known
  std::optional<std::string> absolute = Absolute(path, error);
  if (!absolute) return nullptr;
  // O_NONBLOCK: a FIFO in the module's place must not hold the open.
  int fd = open(absolute->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    *error = "plug-in not found: " + path;
    *fault = LoadFault::kNotFound;
    return nullptr;
  }
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    *error = "not a plug-in file: " + path;
    *fault = LoadFault::kNotAPlugin;
    return nullptr;
  }
  std::string problem = fd < 0 ? std::string("cannot be opened: ") + std::strerror(errno) : std::string();
  std::string loaded = *absolute;
  if (fd >= 0 && freshCopy) {
    int copyFd = -1;
    std::optional<std::string> copy = CopyToTemp(path, fd, &copyFd, &st, error);
    close(fd);
    if (!copy) return nullptr;
    loaded = *copy;
    fd = copyFd;
  }
  void *module = fd < 0 ? nullptr : OpenCheckedModule(loaded, fd, st, &problem);
  if (freshCopy && fd >= 0) unlink(loaded.c_str());
  if (!module) {
    *error = path + ": not a loadable module (" + problem + ")";
    *fault = fd < 0 ? LoadFault::kSystem : LoadFault::kNotAPlugin;
    return nullptr;
  }
  *fault = LoadFault::kNotAPlugin;
  // A module shared by path stays loaded: a plug-in has no unload path, and another load of
  // the same path gets the same module and its records.
  void *entry = dlsym(module, "REALPluginMain");
  if (!entry) {
    *error = "not a plug-in (no REALPluginMain): " + path;
    if (freshCopy) dlclose(module);
    return nullptr;
  }
  if (!IsFunction(entry)) {
    *error = "not a plug-in (REALPluginMain is not a function): " + path;
    if (freshCopy) dlclose(module);
    return nullptr;
  }
  std::unique_ptr<LoadedPlugin> plugin = RunPluginMain(reinterpret_cast<REALPluginMainProc>(entry), error);
  *fault = LoadFault::kNone;
  if (freshCopy) plugin->impl_->ownCopy = module;
  return plugin;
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
