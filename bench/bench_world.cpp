#include "bench_world.h"

#include <MacPlatform/Settings.h>
#include <fcntl.h>
#include <host/ascii.h>
#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <memory>

extern "C" void REALPluginMain(REALResolver resolver);  // the linked-in copy

namespace bench {

void UseEnglishUS() {
  static bool done = false;
  if (done) return;
  done = true;
  for (const char *name : {"LC_ALL", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_MESSAGES", "LC_CTYPE",
                           "LC_COLLATE", "LANGUAGE"})
    unsetenv(name);
  setenv("LANG", "en_US.UTF-8", 1);
  MPSettingsReset();
  MPSetDefaultsFile(nullptr, 0);
}

static std::unique_ptr<host::LoadedPlugin> Load(bool linked) {
  UseEnglishUS();
  std::string error;
  std::unique_ptr<host::LoadedPlugin> plugin = linked ? host::RunPluginMain(REALPluginMain, &error)
                                                      : host::LoadPlugin(LOCALE_PLUGIN_PATH, false, &error);
  if (!plugin) {
    (void)std::fprintf(stderr, "locale_bench: %s\n", error.c_str());
    std::exit(1);
  }
  return plugin;
}

host::LoadedPlugin &Module() {
  static std::unique_ptr<host::LoadedPlugin> module = Load(false);
  return *module;
}

host::LoadedPlugin &Linked() {
  static std::unique_ptr<host::LoadedPlugin> linked = Load(true);
  return *linked;
}

const host::RegisteredMethod *Method(const host::RegisteredClass &cls, const std::string &name,
                                     size_t parameters, std::string *error) {
  for (const host::RegisteredMethod &m : cls.methods) {
    if (host::EqualIgnoringAsciiCase(m.declaration.name, name) &&
        m.declaration.parameters.size() == parameters)
      return &m;
  }
  *error = cls.name + "." + name + " with " + std::to_string(parameters) + " parameters is not registered";
  return nullptr;
}

REALobject WarmInstance(host::LoadedPlugin &plugin, const char *className) {
  return plugin.SharedInstance(className);
}

// The second number of /proc/self/statm: resident pages.
long ResidentKiB() {
  int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  ssize_t n = read(fd, text, sizeof text);
  close(fd);
  if (n <= 0) return 0;
  const char *end = text + n;
  long pages = 0, resident = 0;
  auto [afterPages, pagesError] = std::from_chars(text, end, pages);
  if (pagesError != std::errc() || afterPages == end || *afterPages != ' ') return 0;
  if (std::from_chars(afterPages + 1, end, resident).ec != std::errc()) return 0;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace bench
