/*
 * Sets up the process for the benchmarks and supplies what they share. Loading either copy of the
 * plug-in first switches the environment to US English, then keeps the module in a function-local
 * static for later callers. Method lookup and the shared instance work on such a module, while the
 * memory reading, the glibc locale and the text conversion stand alone.
 */
#include "bench_world.h"

#include <MacPlatform/Settings.h>
#include <fcntl.h>
#include <host/ascii.h>
#include <stdlib.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <memory>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BENCH_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// Clang reports the sanitizer through __has_feature, GCC through this macro.
#define BENCH_LEAK_CHECKED 1
#endif
#if BENCH_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

extern "C" void REALPluginMain(REALResolver resolver);  // the linked-in copy

namespace bench {

void UseEnglishUS() {
  static bool done = false;
  if (done) return;
  done = true;
  // These variables take precedence over LANG, so they are cleared before it is set.
  for (const char *name : {"LC_ALL", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_MESSAGES", "LC_CTYPE",
                           "LC_COLLATE", "LANGUAGE"})
    unsetenv(name);
  setenv("LANG", "en_US.UTF-8", 1);
  // Runs after the environment changes, so that settings read from here on can reflect them.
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
    // Ending the process here is what lets Module and Linked dereference the pointer without a
    // test.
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
    // The parameter count tells overloads apart: Format with one parameter is not confused with a
    // longer form.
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
  // read adds no terminator, so parsing is bounded by end instead.
  const char *end = text + n;
  long pages = 0, resident = 0;
  auto [afterPages, pagesError] = std::from_chars(text, end, pages);
  // The end test comes before the dereference, as the number may fill all the text that was read.
  if (pagesError != std::errc() || afterPages == end || *afterPages != ' ') return 0;
  if (std::from_chars(afterPages + 1, end, resident).ec != std::errc()) return 0;
  // With 4096-byte pages the factor is 4, so 300 resident pages give 1200 KiB.
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

locale_t GlibcEnglishUS() {
  static locale_t loc = [] {
    locale_t found = newlocale(LC_ALL_MASK, "en_US.UTF-8", nullptr);
    if (found) return found;
    const char *old = getenv("LOCPATH");
    // Copied because the setenv below may invalidate the pointer from getenv.
    std::string saved = old ? old : "";
    setenv("LOCPATH", BENCH_LOCALE_DIR, 1);
#if BENCH_LEAK_CHECKED
    __lsan_disable();  // glibc keeps the split LOCPATH for good: not ours to free
#endif
    found = newlocale(LC_ALL_MASK, "en_US.UTF-8", nullptr);
#if BENCH_LEAK_CHECKED
    __lsan_enable();
#endif
    // Tests whether the variable existed, not its text, so one that was set but empty is restored
    // as empty.
    if (old) {
      setenv("LOCPATH", saved.c_str(), 1);
    } else {
      unsetenv("LOCPATH");
    }
    return found;
  }();
  return loc;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // Measures only: with no buffer ICU reports an overflow but still gives the length, so "é", one
  // UTF-16 unit, yields 2.
  u_strToUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  std::string out(static_cast<size_t>(length), '\0');
  // ICU functions return at once when status already holds a failure, so the expected overflow
  // must be cleared.
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
  // Malformed input, such as a lone surrogate, fails the second call too and gives the
  // placeholder; a missing terminator is only a warning.
  return U_SUCCESS(status) ? out : std::string("(not UTF-16)");
}

}  // namespace bench
