// What every benchmark shares: an en_US world, the loaded module, a warm instance per class,
// the amounts cycled over, and the registered methods looked up once.
#ifndef LOCALE_BENCH_WORLD_H
#define LOCALE_BENCH_WORLD_H

#include <host/plugin.h>
#include <locale.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace bench {

// The amounts every Format benchmark cycles over, in this order.
inline constexpr double kAmounts[] = {1234.5, 1234567.891, -1234.5, 5, 0.99};
inline constexpr size_t kAmountCount = sizeof kAmounts / sizeof kAmounts[0];

// LANG=en_US.UTF-8 with no LC_* over it, platform settings at their defaults: the same locale
// the ICU and glibc peers are opened for. Done once, before the module is loaded.
void UseEnglishUS();

// The module as the host loads it (once per process), and the one linked in, whose inner
// functions can be called directly.
host::LoadedPlugin &Module();
host::LoadedPlugin &Linked();

// A class method of that name and parameter count; null with a message when absent.
const host::RegisteredMethod *Method(const host::RegisteredClass &cls, const std::string &name,
                                     size_t parameters, std::string *error);

// One long-lived instance of a class of the module, made on first use.
REALobject WarmInstance(host::LoadedPlugin &plugin, const char *className);

// Resident set size of the process, in KiB.
long ResidentKiB();

// glibc's en_US.UTF-8, from the system or else from the copy the build compiled; null if
// neither is there.
locale_t GlibcEnglishUS();

// UTF-16 to UTF-8, for checking a peer's text against the plug-in's.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace bench

#endif
