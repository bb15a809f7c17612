// One amount to currency text: the plug-in through the host (compiled and interpreted), ICU,
// glibc, and a plain floor.
#include <benchmark/benchmark.h>
#include <host/binding.h>
#include <host/strings.h>
#include <locale.h>
#include <monetary.h>
#include <stdlib.h>
#include <unicode/unum.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "bench_world.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BENCH_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BENCH_LEAK_CHECKED 1
#endif
#if BENCH_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using bench::kAmountCount;
using bench::kAmounts;

// Calls one CurrencyFormatter method on the warm instance, the arguments given per call.
struct FormatterCall {
  host::LoadedPlugin *plugin = nullptr;
  const host::RegisteredClass *cls = nullptr;
  const host::RegisteredMethod *method = nullptr;
  REALobject instance = nullptr;
  std::string error;
  FormatterCall(const char *className, const char *name, size_t parameters) {
    plugin = &bench::Module();
    cls = plugin->FindClass(className);
    if (!cls) {
      error = std::string(className) + " is not registered";
      return;
    }
    method = bench::Method(*cls, name, parameters, &error);
    instance = bench::WarmInstance(*plugin, className);
  }
  bool ok() const { return method != nullptr; }
  // The measured loop: the first argument cycles over the amounts, the rest stay.
  void CycleAmounts(benchmark::State &state, std::span<host::Value> args) {
    host::Value result;
    size_t i = 0;
    for (auto _ : state) {
      args[0].real = kAmounts[i];
      i = i + 1 == kAmountCount ? 0 : i + 1;
      plugin->Call(instance, *cls, *method, args, &result, &error);
      benchmark::DoNotOptimize(result.string);
    }
  }
};

// Format(1234.5) must read as en_US writes it, or the figures compare other work.
bool EnglishAmounts(benchmark::State &state, const std::string &text) {
  if (text == "$1,234.50") return true;
  state.SkipWithError(("not en_US: Format(1234.5) gave " + text).c_str());
  return false;
}

// As a compiled host program calls it: the binding checked once, then native calls.
void BM_FormatPlugin(benchmark::State &state) {
  host::LoadedPlugin &plugin = bench::Module();
  std::string error;
  auto format = host::Bind<REALstring(REALobject, double)>(plugin, "CurrencyFormatter", "Format", &error);
  if (!format) return state.SkipWithError(error.c_str());
  REALobject instance = bench::WarmInstance(plugin, "CurrencyFormatter");
  // Warm: both masks compiled, the instance's separators read.
  if (!EnglishAmounts(state, host::ToUtf8((*format)(instance, 1234.5).Get()))) return;
  (*format)(instance, -1);
  size_t i = 0;
  for (auto _ : state) {
    host::StringRef text = (*format)(instance, kAmounts[i]);
    i = i + 1 == kAmountCount ? 0 : i + 1;
    benchmark::DoNotOptimize(text.Get());
  }
}
BENCHMARK(BM_FormatPlugin)->Name("Format/plugin");

void BM_Format2Plugin(benchmark::State &state) {
  host::LoadedPlugin &plugin = bench::Module();
  std::string error;
  auto format = host::Bind<REALstring(REALobject, double, REALstring, REALstring)>(
      plugin, "CurrencyFormatter", "Format", &error);
  if (!format) return state.SkipWithError(error.c_str());
  REALobject instance = bench::WarmInstance(plugin, "CurrencyFormatter");
  host::StringRef positive(host::NewUtf8String("$#,##0.00"));
  host::StringRef negative(host::NewUtf8String("($#,##0.00)"));
  if (!EnglishAmounts(state, host::ToUtf8((*format)(instance, 1234.5, positive.Get(), negative.Get()).Get())))
    return;
  size_t i = 0;
  for (auto _ : state) {
    host::StringRef text = (*format)(instance, kAmounts[i], positive.Get(), negative.Get());
    i = i + 1 == kAmountCount ? 0 : i + 1;
    benchmark::DoNotOptimize(text.Get());
  }
}
BENCHMARK(BM_Format2Plugin)->Name("Format2/plugin");

// As rbhost calls it: by a signature known at run time, through libffi.
void BM_FormatPluginFfi(benchmark::State &state) {
  FormatterCall f("CurrencyFormatter", "Format", 1);
  if (!f.ok()) return state.SkipWithError(f.error.c_str());
  host::Value args[1];
  args[0] = host::Value::OfDouble(1234.5);
  host::Value result;
  f.plugin->Call(f.instance, *f.cls, *f.method, args, &result, &f.error);
  if (!EnglishAmounts(state, host::ToUtf8(result.string))) return;
  args[0].real = -1;
  f.plugin->Call(f.instance, *f.cls, *f.method, args, &result, &f.error);
  f.CycleAmounts(state, args);
}
BENCHMARK(BM_FormatPluginFfi)->Name("Format/plugin-ffi");

void BM_FormatIcu(benchmark::State &state) {
  UErrorCode status = U_ZERO_ERROR;
  UNumberFormat *format = unum_open(UNUM_CURRENCY, nullptr, 0, "en_US", nullptr, &status);
  if (U_FAILURE(status)) return state.SkipWithError(u_errorName(status));
  UChar text[64];
  size_t i = 0;
  for (auto _ : state) {
    status = U_ZERO_ERROR;
    int32_t n = unum_formatDouble(format, kAmounts[i], text, 64, nullptr, &status);
    i = i + 1 == kAmountCount ? 0 : i + 1;
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(text);
  }
  unum_close(format);
}
BENCHMARK(BM_FormatIcu)->Name("Format/icu");

// glibc's en_US, from the system or else from the copy the build compiled.
locale_t EnglishUS() {
  locale_t loc = newlocale(LC_ALL_MASK, "en_US.UTF-8", nullptr);
  if (loc) return loc;
  const char *old = getenv("LOCPATH");
  std::string saved = old ? old : "";
  setenv("LOCPATH", BENCH_LOCALE_DIR, 1);
#if BENCH_LEAK_CHECKED
  __lsan_disable();  // glibc keeps the split LOCPATH for good: not ours to free
#endif
  loc = newlocale(LC_ALL_MASK, "en_US.UTF-8", nullptr);
#if BENCH_LEAK_CHECKED
  __lsan_enable();
#endif
  if (old) {
    setenv("LOCPATH", saved.c_str(), 1);
  } else {
    unsetenv("LOCPATH");
  }
  return loc;
}

void BM_FormatStrfmon(benchmark::State &state) {
  locale_t loc = EnglishUS();
  if (!loc) return state.SkipWithError("no en_US.UTF-8 locale for glibc");
  char text[64];
  size_t i = 0;
  for (auto _ : state) {
    ssize_t n = strfmon_l(text, sizeof text, loc, "%n", kAmounts[i]);
    i = i + 1 == kAmountCount ? 0 : i + 1;
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(text);
  }
  freelocale(loc);
}
BENCHMARK(BM_FormatStrfmon)->Name("Format/strfmon");

// The floor: "$1,234.50", "-$1,234.50" written straight into a buffer.
size_t DirectFormat(double value, char *out) {
  char *p = out;
  if (value < 0) {
    *p++ = '-';
    value = -value;
  }
  *p++ = '$';
  uint64_t cents = static_cast<uint64_t>(std::llround(value * 100));
  uint64_t whole = cents / 100;
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole);
  for (int k = n - 1; k >= 0; --k) {
    *p++ = digits[k];
    if (k > 0 && k % 3 == 0) *p++ = ',';
  }
  *p++ = '.';
  *p++ = static_cast<char>('0' + cents % 100 / 10);
  *p++ = static_cast<char>('0' + cents % 10);
  *p = 0;
  return static_cast<size_t>(p - out);
}

void BM_FormatDirect(benchmark::State &state) {
  char text[64];
  size_t i = 0;
  for (auto _ : state) {
    size_t n = DirectFormat(kAmounts[i], text);
    i = i + 1 == kAmountCount ? 0 : i + 1;
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(text);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FormatDirect)->Name("Format/direct");

}  // namespace
