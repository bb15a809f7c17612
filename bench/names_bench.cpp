// One weekday name: the plug-in's LocaleInfo.DayName through the host (compiled and
// interpreted), and the peers a program would pick: ICU's C symbols (into a buffer, and into a
// heap copy as the plug-in's answer is one), ICU's C++ symbols and glibc's, each copied to the
// heap in UTF-16.
#include <MacPlatform/Settings.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <host/binding.h>
#include <host/strings.h>
#include <langinfo.h>
#include <unicode/dtfmtsym.h>
#include <unicode/udat.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_world.h"

namespace {

// The plug-in's names, Sunday first: what every peer must give for the figures to compare.
const std::vector<std::string> &PluginNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    std::string error;
    auto dayName =
        host::Bind<REALstring(REALobject, int32_t)>(bench::Module(), "LocaleInfo", "DayName", &error);
    if (!dayName) return out;
    REALobject instance = bench::WarmInstance(bench::Module(), "LocaleInfo");
    for (int32_t n = 1; n <= 7; ++n) out.push_back(host::ToUtf8((*dayName)(instance, n).Get()));
    return out;
  }();
  return names;
}

// A peer's name of each day (1 Sunday to 7) against the plug-in's; a difference skips the figure.
template <class Name>
bool SameNamesAsPlugin(benchmark::State &state, Name name) {
  const std::vector<std::string> &expected = PluginNames();
  if (expected.size() != 7) {
    state.SkipWithError("the plug-in's DayName is not bound");
    return false;
  }
  for (int32_t n = 1; n <= 7; ++n) {
    std::string got = name(n);
    if (got != expected[static_cast<size_t>(n - 1)]) {
      state.SkipWithError(("day " + std::to_string(n) + " is \"" + got + "\", the plug-in's \"" +
                           expected[static_cast<size_t>(n - 1)] + "\"")
                              .c_str());
      return false;
    }
  }
  return true;
}

// A heap copy of UTF-16 text, as the caller would keep it.
UChar *HeapCopy(const UChar *text, int32_t length) {
  auto *copy = static_cast<UChar *>(std::malloc((static_cast<size_t>(length) + 1) * sizeof(UChar)));
  if (!copy) std::abort();
  std::memcpy(copy, text, static_cast<size_t>(length) * sizeof(UChar));
  copy[length] = 0;
  return copy;
}

std::string Utf8Of(const UChar *text, int32_t length) {
  return bench::Utf16ToUtf8({reinterpret_cast<const char16_t *>(text), static_cast<size_t>(length)});
}

// As a compiled host program calls it: the binding checked once, then native calls.
void BM_DayNamePlugin(benchmark::State &state) {
  host::LoadedPlugin &plugin = bench::Module();
  std::string error;
  auto dayName = host::Bind<REALstring(REALobject, int32_t)>(plugin, "LocaleInfo", "DayName", &error);
  if (!dayName) return state.SkipWithError(error.c_str());
  REALobject instance = bench::WarmInstance(plugin, "LocaleInfo");
  std::string sunday = host::ToUtf8((*dayName)(instance, 1).Get());
  if (sunday != "Sunday") return state.SkipWithError(("not en_US: DayName(1) gave " + sunday).c_str());
  int32_t n = 1;
  for (auto _ : state) {
    host::StringRef name = (*dayName)(instance, n);
    n = n == 7 ? 1 : n + 1;
    benchmark::DoNotOptimize(name.Get());
  }
}
BENCHMARK(BM_DayNamePlugin)->Name("DayName/plugin");

// The same call with a user-defaults file set (one key the names do not read), so each call
// also sees whether the file changed.
void BM_DayNamePluginDefaults(benchmark::State &state) {
  char folder[] = "/tmp/locale-bench-XXXXXX";
  if (!mkdtemp(folder)) return state.SkipWithError("cannot make a temporary folder");
  std::string path = std::string(folder) + "/defaults.plist";
  const char plist[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      "<key>NSPositiveCurrencyFormatString</key><string>$#,##0.00</string></dict></plist>\n";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool written = fd >= 0 && write(fd, plist, sizeof plist - 1) == static_cast<ssize_t>(sizeof plist - 1);
  if (fd >= 0) close(fd);
  if (written) {
    MPSetDefaultsFile(path.c_str(), 0);
    BM_DayNamePlugin(state);
    MPSetDefaultsFile(nullptr, 0);
  } else {
    state.SkipWithError("cannot write the defaults file");
  }
  unlink(path.c_str());
  rmdir(folder);
}
BENCHMARK(BM_DayNamePluginDefaults)->Name("DayName/plugin-defaults");

// As rbhost calls it: by a signature known at run time, through libffi.
void BM_DayNamePluginFfi(benchmark::State &state) {
  host::LoadedPlugin &plugin = bench::Module();
  const host::RegisteredClass *cls = plugin.FindClass("LocaleInfo");
  if (!cls) return state.SkipWithError("LocaleInfo is not registered");
  std::string error;
  const host::RegisteredMethod *method = bench::Method(*cls, "DayName", 1, &error);
  if (!method) return state.SkipWithError(error.c_str());
  REALobject instance = bench::WarmInstance(plugin, "LocaleInfo");
  host::Value args[1];
  args[0] = host::Value::OfInteger(1);
  host::Value result;
  plugin.Call(instance, *cls, *method, args, &result, &error);
  if (host::ToUtf8(result.string) != "Sunday")
    return state.SkipWithError(("not en_US: DayName(1) gave " + host::ToUtf8(result.string)).c_str());
  int32_t n = 1;
  for (auto _ : state) {
    args[0].integer = n;
    n = n == 7 ? 1 : n + 1;
    plugin.Call(instance, *cls, *method, args, &result, &error);
    benchmark::DoNotOptimize(result.string);
  }
}
BENCHMARK(BM_DayNamePluginFfi)->Name("DayName/plugin-ffi");

void BM_DayNameIcu(benchmark::State &state) {
  UErrorCode status = U_ZERO_ERROR;
  UDateFormat *format = udat_open(UDAT_DEFAULT, UDAT_DEFAULT, "en_US", nullptr, 0, nullptr, 0, &status);
  if (U_FAILURE(status)) return state.SkipWithError(u_errorName(status));
  UChar name[64];
  int32_t n = 1;  // ICU's weekdays: 1 is Sunday
  for (auto _ : state) {
    status = U_ZERO_ERROR;
    int32_t length = udat_getSymbols(format, UDAT_WEEKDAYS, n, name, 64, &status);
    n = n == 7 ? 1 : n + 1;
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(name);
  }
  udat_close(format);
}
BENCHMARK(BM_DayNameIcu)->Name("DayName/icu");

// udat_getSymbols into a buffer, then the heap copy the caller keeps.
void BM_DayNameIcuAlloc(benchmark::State &state) {
  UErrorCode status = U_ZERO_ERROR;
  UDateFormat *format = udat_open(UDAT_DEFAULT, UDAT_DEFAULT, "en_US", nullptr, 0, nullptr, 0, &status);
  if (U_FAILURE(status)) return state.SkipWithError(u_errorName(status));
  UChar name[64];
  auto symbol = [&](int32_t n) {
    UErrorCode got = U_ZERO_ERROR;
    int32_t length = udat_getSymbols(format, UDAT_STANDALONE_WEEKDAYS, n, name, 64, &got);
    return U_SUCCESS(got) ? HeapCopy(name, length) : nullptr;
  };
  bool same = SameNamesAsPlugin(state, [&](int32_t n) {
    std::unique_ptr<UChar, decltype(&std::free)> copy(symbol(n), &std::free);
    return copy ? Utf8Of(copy.get(), u_strlen(copy.get())) : std::string("(failed)");
  });
  int32_t n = 1;
  if (same) {
    for (auto _ : state) {
      UChar *copy = symbol(n);
      n = n == 7 ? 1 : n + 1;
      benchmark::DoNotOptimize(copy);
      std::free(copy);
    }
  }
  udat_close(format);
}
BENCHMARK(BM_DayNameIcuAlloc)->Name("DayName/icu-alloc");

// ICU's C++ symbols, the stand-alone wide names held by the symbols object, copied to the heap.
void BM_DayNameIcuCxx(benchmark::State &state) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(icu::Locale("en_US"), status);
  if (U_FAILURE(status)) return state.SkipWithError(u_errorName(status));
  auto name = [&symbols](int32_t n) {
    int32_t count = 0;
    const icu::UnicodeString *days =
        symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
    const icu::UnicodeString &day = days[n < count ? n : 0];  // ICU's weekdays: 1 is Sunday
    return HeapCopy(day.getBuffer(), day.length());
  };
  if (!SameNamesAsPlugin(state, [&](int32_t n) {
        std::unique_ptr<UChar, decltype(&std::free)> copy(name(n), &std::free);
        return Utf8Of(copy.get(), u_strlen(copy.get()));
      }))
    return;
  int32_t n = 1;
  for (auto _ : state) {
    UChar *copy = name(n);
    n = n == 7 ? 1 : n + 1;
    benchmark::DoNotOptimize(copy);
    std::free(copy);
  }
}
BENCHMARK(BM_DayNameIcuCxx)->Name("DayName/icu-cxx");

// glibc's name under its compiled en_US, widened to a heap copy in UTF-16: byte by byte while
// the text is ASCII, through ICU's converter otherwise.
UChar *GlibcDayName(locale_t loc, int32_t n) {
  const char *text = nl_langinfo_l(static_cast<nl_item>(DAY_1 + n - 1), loc);
  size_t length = std::strlen(text);
  auto *copy = static_cast<UChar *>(std::malloc((length + 1) * sizeof(UChar)));
  if (!copy) std::abort();
  size_t i = 0;
  while (i < length && static_cast<unsigned char>(text[i]) < 0x80) {
    copy[i] = static_cast<UChar>(text[i]);
    ++i;
  }
  if (i < length) {
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(copy, static_cast<int32_t>(length + 1), nullptr, text, static_cast<int32_t>(length),
                  &status);
    if (U_FAILURE(status)) copy[0] = 0;
    return copy;
  }
  copy[length] = 0;
  return copy;
}

void BM_DayNameGlibc(benchmark::State &state) {
  locale_t loc = bench::GlibcEnglishUS();
  if (!loc) return state.SkipWithError("no en_US.UTF-8 locale for glibc");
  if (!SameNamesAsPlugin(state, [&](int32_t n) {
        std::unique_ptr<UChar, decltype(&std::free)> copy(GlibcDayName(loc, n), &std::free);
        return Utf8Of(copy.get(), u_strlen(copy.get()));
      }))
    return;
  int32_t n = 1;
  for (auto _ : state) {
    UChar *copy = GlibcDayName(loc, n);
    n = n == 7 ? 1 : n + 1;
    benchmark::DoNotOptimize(copy);
    std::free(copy);
  }
}
BENCHMARK(BM_DayNameGlibc)->Name("DayName/glibc");

}  // namespace
