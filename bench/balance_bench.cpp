// Nothing grows with use: live host strings, live Core Foundation objects and the resident
// size after 1,000 and after 1,000,000 one-argument Format calls, reported as counters.
#include <MacPlatform/Settings.h>
#include <benchmark/benchmark.h>
#include <host/strings.h>
#include <host/test_facilities.h>

#include <string>

#include "bench_world.h"

namespace {

// Takes one sample early and one late in the same run, so that start-up allocations are already in
// the first and a difference points to growth per call.
void BM_FormatBalance(benchmark::State &state) {
  host::LoadedPlugin &plugin = bench::Module();
  const host::RegisteredClass *cls = plugin.FindClass("CurrencyFormatter");
  if (!cls) return state.SkipWithError("CurrencyFormatter is not registered");
  std::string error;
  const host::RegisteredMethod *method = bench::Method(*cls, "Format", 1, &error);
  if (!method) return state.SkipWithError(error.c_str());
  REALobject instance = bench::WarmInstance(plugin, "CurrencyFormatter");
  host::Value args[1];
  args[0] = host::Value::OfDouble(0);
  // Counts calls across both runs, because until is a running total: run(1000000) after run(1000)
  // makes 999,000 more calls.
  long calls = 0;
  auto run = [&](long until) {
    for (; calls < until; ++calls) {
      // Declared inside the loop so that no result outlives its call and is counted as live.
      host::Value result;
      args[0].real = bench::kAmounts[calls % bench::kAmountCount];
      plugin.Call(instance, *cls, *method, args, &result, &error);
    }
  };
  for (auto _ : state) {
    run(1000);
    long strings1k = host::LiveStringCount(), objects1k = MPLiveObjectCount(), rss1k = bench::ResidentKiB();
    run(1000000);
    state.counters["strings_after_1k"] = static_cast<double>(strings1k);
    state.counters["strings_after_1M"] = static_cast<double>(host::LiveStringCount());
    state.counters["cf_objects_after_1k"] = static_cast<double>(objects1k);
    state.counters["cf_objects_after_1M"] = static_cast<double>(MPLiveObjectCount());
    state.counters["rss_growth_KiB"] = static_cast<double>(bench::ResidentKiB() - rss1k);
  }
}
// One iteration is required: calls is not reset, so a second would make no calls and sample
// nothing new.
BENCHMARK(BM_FormatBalance)->Name("FormatBalance/plugin")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
