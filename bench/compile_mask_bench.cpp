// Compiling a currency mask of n characters, per character: the plug-in's compiler walks the
// mask with the host's Len, Mid, RuntimeStringCompare and RuntimeAddString, so any of them
// growing with the text shows here as a cost per character that grows with n.
#include <benchmark/benchmark.h>
#include <host/strings.h>

#include <string>

#include "CurrencyFormatter/CurrencyMask.h"
#include "bench_world.h"

namespace {

// A currency mask repeated to n characters: symbol, grouped digits, decimals, a space. Its
// literal text is joined one character at a time, so that part of the cost grows with n.
const std::string kCurrencyUnit = "$#,##0.00 ";
// Number characters alone: only the host's per-character calls, nothing joined.
const std::string kNumberUnit = "#,##0";

std::string MaskOfLength(const std::string &unit, size_t n) {
  std::string mask;
  while (mask.size() < n) mask += unit;
  mask.resize(n);
  return mask;
}

void CompileMaskOf(benchmark::State &state, const std::string &unit) {
  host::LoadedPlugin &plugin = bench::Linked();
  const host::RegisteredClass *cls = plugin.FindClass("CurrencyFormatter");
  if (!cls) return state.SkipWithError("CurrencyFormatter is not registered");
  REALobject instance = bench::WarmInstance(plugin, "CurrencyFormatter");
  size_t n = static_cast<size_t>(state.range(0));
  host::StringRef format(host::NewString(MaskOfLength(unit, n), kREALEncodingASCII));
  CompiledCurrencyMask mask;
  CompileMask(instance, &mask, format.Get());  // warm: symbol and sign read once by the instance
  DisposeMask(&mask);
  for (auto _ : state) {
    CompileMask(instance, &mask, format.Get());
    DisposeMask(&mask);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
  state.counters["characters"] = static_cast<double>(n);
}
void BM_CompileMask(benchmark::State &state) {
  CompileMaskOf(state, kCurrencyUnit);
}
void BM_CompileNumberMask(benchmark::State &state) {
  CompileMaskOf(state, kNumberUnit);
}
BENCHMARK(BM_CompileMask)->Name("CompileMask")->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompileNumberMask)
    ->Name("CompileNumberMask")
    ->Arg(100)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
