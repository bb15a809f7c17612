// Loading a fresh copy of the module and running REALPluginMain through registration: one load
// at a time, and the k-th load of a long run in one process, which must cost what the first does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iterator>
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
    plugin.reset();  // the copy is unloaded with it
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadPlugin)->Name("Load/plugin")->Unit(benchmark::kMicrosecond);

// 10,000 loads and unloads in a row; the counters are the microseconds of the 1st, 100th,
// 1,000th and 10,000th load, each the fastest of the nine loads up to it (so one preempted
// load does not stand for its place in the run).
void BM_LoadPluginRun(benchmark::State &state) {
  bench::UseEnglishUS();
  std::string error;
  constexpr long kMarks[] = {1, 100, 1000, 10000};
  for (auto _ : state) {
    double fastest[std::size(kMarks)];
    std::fill(std::begin(fastest), std::end(fastest), 1e30);
    for (long k = 1; k <= kMarks[std::size(kMarks) - 1]; ++k) {
      auto start = std::chrono::steady_clock::now();
      std::unique_ptr<host::LoadedPlugin> plugin = host::LoadPlugin(LOCALE_PLUGIN_PATH, true, &error);
      double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
      if (!plugin) return state.SkipWithError(error.c_str());
      plugin.reset();
      for (size_t m = 0; m < std::size(kMarks); ++m)
        if (k <= kMarks[m] && k > kMarks[m] - 9) fastest[m] = std::min(fastest[m], us);
    }
    for (size_t m = 0; m < std::size(kMarks); ++m)
      state.counters["load_" + std::to_string(kMarks[m]) + "_us"] = fastest[m];
  }
}
BENCHMARK(BM_LoadPluginRun)
    ->Name("Load/plugin-run")
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
