// One weekday name: the plug-in's LocaleInfo.DayName through the host (compiled and
// interpreted), and ICU's symbols.
#include <benchmark/benchmark.h>
#include <host/binding.h>
#include <host/strings.h>
#include <unicode/udat.h>

#include <string>

#include "bench_world.h"

namespace {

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

}  // namespace
