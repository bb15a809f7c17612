// Loading a fresh copy of the module and running REALPluginMain through registration.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_world.h"

namespace {

void BM_LoadPlugin(benchmark::State &state) {
  bench::UseEnglishUS();
  std::string error;
  for (auto _ : state) {
    std::unique_ptr<host::LoadedPlugin> plugin = host::LoadPlugin(LOCALE_PLUGIN_PATH, true, &error);
    if (!plugin) return state.SkipWithError(error.c_str());
    state.PauseTiming();
    plugin.reset();
    state.ResumeTiming();
  }
}
// Every copy stays mapped (a plug-in has no unload path): a run maps a few thousand.
BENCHMARK(BM_LoadPlugin)->Name("Load/plugin")->Unit(benchmark::kMicrosecond);

}  // namespace
