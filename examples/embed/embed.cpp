// A program that embeds the host runtime: it loads the locale plug-in, binds two of its methods
// once, chooses the locale and the zone the platform answers from, and formats from several
// threads at once, each with instances of its own.
//
//   embed [LOCALE [ZONE [THREADS]]]      (default: de_DE.UTF-8 Europe/Berlin 4)
#include <MacPlatform/Settings.h>
#include <host/binding.h>
#include <host/plugin.h>
#include <host/strings.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

void Warning(const char *message, void *) {
  (void)std::fprintf(stderr, "embed: %s\n", message);
}

}  // namespace

int main(int argc, char **argv) {
  const char *locale = argc > 1 ? argv[1] : "de_DE.UTF-8";
  const char *zone = argc > 2 ? argv[2] : "Europe/Berlin";
  const int threadCount = argc > 3 ? static_cast<int>(std::strtol(argv[3], nullptr, 10)) : 4;
  constexpr int kCalls = 1000;

  // Settings first: an instance takes the locale in force when it is made.
  MPSetWarningHandler(Warning, nullptr);
  MPSetLocale(locale, "embed");
  MPSetTimeZone(zone, "embed");

  std::string error;
  std::unique_ptr<host::LoadedPlugin> plugin = host::LoadPlugin(host::DefaultPluginPath(), false, &error);
  if (!plugin) {
    (void)std::fprintf(stderr, "embed: %s\n", error.c_str());
    return 1;
  }
  auto format = host::Bind<REALstring(REALobject, double)>(*plugin, "CurrencyFormatter", "Format", &error);
  auto dayName = format
                     ? host::Bind<REALstring(REALobject, int32_t)>(*plugin, "LocaleInfo", "DayName", &error)
                     : std::nullopt;
  auto zoneName = dayName ? host::Bind<REALstring(REALobject)>(*plugin, "LocaleInfo", "TimeZoneName", &error)
                          : std::nullopt;
  const host::RegisteredClass *formatter = plugin->FindClass("CurrencyFormatter");
  const host::RegisteredClass *info = plugin->FindClass("LocaleInfo");
  if (!format || !dayName || !zoneName || !formatter || !info) {
    (void)std::fprintf(stderr, "embed: %s\n",
                       error.empty() ? "the plug-in registered no classes" : error.c_str());
    return 1;
  }

  // The answers of one thread, which every other thread must give too.
  REALobject amounts = plugin->NewInstance(*formatter);
  REALobject names = plugin->NewInstance(*info);
  const std::string expectedAmount = host::ToUtf8((*format)(amounts, 1234.5).Get());
  const std::string expectedDay = host::ToUtf8((*dayName)(names, 2).Get());
  const std::string zoneSeen = host::ToUtf8((*zoneName)(names).Get());
  plugin->ReleaseInstance(amounts);
  plugin->ReleaseInstance(names);

  std::atomic<long> differing{0};
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(threadCount > 0 ? threadCount : 0));
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&] {
      REALobject ownAmounts = plugin->NewInstance(*formatter);
      REALobject ownNames = plugin->NewInstance(*info);
      for (int i = 0; i < kCalls; ++i) {
        host::StringRef amount = (*format)(ownAmounts, 1234.5);  // the caller's reference, given up here
        host::StringRef day = (*dayName)(ownNames, 2);
        if (host::ToUtf8(amount.Get()) != expectedAmount || host::ToUtf8(day.Get()) != expectedDay)
          ++differing;
      }
      plugin->ReleaseInstance(ownAmounts);
      plugin->ReleaseInstance(ownNames);
    });
  }
  for (std::thread &t : threads) t.join();

  (void)std::printf("%s, %s, %s\n", expectedAmount.c_str(), expectedDay.c_str(), zoneSeen.c_str());
  (void)std::printf("%d threads x %d calls: %ld answers differ\n", threadCount, kCalls, differing.load());
  return differing == 0 ? 0 : 1;
}
