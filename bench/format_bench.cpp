// One amount to currency text: the plug-in through the host (compiled and interpreted), ICU's
// two formatters, glibc, and a plain floor; and amounts of many digits, the plug-in beside ICU.
#include <benchmark/benchmark.h>
#include <host/binding.h>
#include <host/strings.h>
#include <locale.h>
#include <monetary.h>
#include <stdlib.h>
#include <unicode/unum.h>
#include <unicode/unumberformatter.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bench_world.h"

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

using CompiledFormat = host::CompiledMethod<REALstring(REALobject, double)>;

std::optional<CompiledFormat> BindFormat(std::string *error) {
  return host::Bind<REALstring(REALobject, double)>(bench::Module(), "CurrencyFormatter", "Format", error);
}

// The plug-in's text of each amount, the one every peer must write for the figures to compare.
const std::vector<std::string> &PluginTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    std::string error;
    auto format = BindFormat(&error);
    if (!format) return out;
    REALobject instance = bench::WarmInstance(bench::Module(), "CurrencyFormatter");
    for (double amount : kAmounts) out.push_back(host::ToUtf8((*format)(instance, amount).Get()));
    return out;
  }();
  return texts;
}

// A peer's text of each amount against the plug-in's; the first difference skips the figure.
template <class Write>
bool SameTextsAsPlugin(benchmark::State &state, Write write) {
  const std::vector<std::string> &expected = PluginTexts();
  if (expected.size() != kAmountCount) {
    state.SkipWithError("the plug-in's Format is not bound");
    return false;
  }
  for (size_t i = 0; i < kAmountCount; ++i) {
    std::string text = write(kAmounts[i]);
    if (text != expected[i]) {
      state.SkipWithError(("writes " + std::to_string(kAmounts[i]) + " as \"" + text + "\", the plug-in \"" +
                           expected[i] + "\"")
                              .c_str());
      return false;
    }
  }
  return true;
}

// As a compiled host program calls it: the binding checked once, then native calls.
void BM_FormatPlugin(benchmark::State &state) {
  std::string error;
  auto format = BindFormat(&error);
  if (!format) return state.SkipWithError(error.c_str());
  REALobject instance = bench::WarmInstance(bench::Module(), "CurrencyFormatter");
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

// The same on several threads at once, each with an instance of its own, as an embedding
// program formats: nothing on the way is shared, so the calls a second grow with the threads
// (scripts/bench-ratios.py prints the scaling).
void BM_FormatPluginThreads(benchmark::State &state) {
  std::string error;
  auto format = BindFormat(&error);
  if (!format) return state.SkipWithError(error.c_str());
  host::LoadedPlugin &plugin = bench::Module();
  const host::RegisteredClass *cls = plugin.FindClass("CurrencyFormatter");
  if (!cls) return state.SkipWithError("no CurrencyFormatter class");
  REALobject instance = plugin.NewInstance(*cls);
  (*format)(instance, 1234.5);  // warm: both masks compiled, the separators read, this
  (*format)(instance, -1);      // thread's free lists stocked
  size_t i = 0;
  for (auto _ : state) {
    host::StringRef text = (*format)(instance, kAmounts[i]);
    i = i + 1 == kAmountCount ? 0 : i + 1;
    benchmark::DoNotOptimize(text.Get());
  }
  plugin.ReleaseInstance(instance);
}
BENCHMARK(BM_FormatPluginThreads)->Name("Format/plugin")->Threads(1)->Threads(2)->Threads(4)->Threads(8);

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
  bool same = SameTextsAsPlugin(state, [&](double amount) {
    UErrorCode written = U_ZERO_ERROR;
    int32_t n = unum_formatDouble(format, amount, text, 64, nullptr, &written);
    return U_SUCCESS(written) ? bench::Utf16ToUtf8({text, static_cast<size_t>(n)}) : u_errorName(written);
  });
  if (!same) return unum_close(format);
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

// ICU's newer formatter, opened once from a skeleton; each call formats and copies the text out.
void BM_FormatIcuUnumf(benchmark::State &state) {
  UErrorCode status = U_ZERO_ERROR;
  UNumberFormatter *format = unumf_openForSkeletonAndLocale(u"currency/USD", -1, "en_US", &status);
  UFormattedNumber *result = unumf_openResult(&status);
  if (U_FAILURE(status)) {
    unumf_closeResult(result);
    unumf_close(format);
    return state.SkipWithError(u_errorName(status));
  }
  UChar text[64];
  bool same = SameTextsAsPlugin(state, [&](double amount) {
    UErrorCode written = U_ZERO_ERROR;
    unumf_formatDouble(format, amount, result, &written);
    int32_t n = unumf_resultToString(result, text, 64, &written);
    return U_SUCCESS(written) ? bench::Utf16ToUtf8({text, static_cast<size_t>(n)}) : u_errorName(written);
  });
  size_t i = 0;
  if (same) {
    for (auto _ : state) {
      status = U_ZERO_ERROR;
      unumf_formatDouble(format, kAmounts[i], result, &status);
      int32_t n = unumf_resultToString(result, text, 64, &status);
      i = i + 1 == kAmountCount ? 0 : i + 1;
      benchmark::DoNotOptimize(n);
      benchmark::DoNotOptimize(text);
    }
  }
  unumf_closeResult(result);
  unumf_close(format);
}
BENCHMARK(BM_FormatIcuUnumf)->Name("Format/icu-unumf");

void BM_FormatStrfmon(benchmark::State &state) {
  locale_t loc = bench::GlibcEnglishUS();
  if (!loc) return state.SkipWithError("no en_US.UTF-8 locale for glibc");
  char text[64];
  bool same = SameTextsAsPlugin(state, [&](double amount) {
    ssize_t n = strfmon_l(text, sizeof text, loc, "%n", amount);
    return n < 0 ? std::string("(strfmon_l failed)") : std::string(text, static_cast<size_t>(n));
  });
  if (!same) return;
  size_t i = 0;
  for (auto _ : state) {
    ssize_t n = strfmon_l(text, sizeof text, loc, "%n", kAmounts[i]);
    i = i + 1 == kAmountCount ? 0 : i + 1;
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(text);
  }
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

// Amounts of many digits: the cost of a digit, the plug-in beside ICU, one amount per row.
struct LargeAmount {
  const char *name;
  double value;
};
constexpr LargeAmount kLargeAmounts[] = {
    {"1", 1}, {"1e15", 1e15}, {"1e100", 1e100}, {"1e200", 1e200}, {"1e300", 1e300}};

void BM_FormatPluginLarge(benchmark::State &state, double amount) {
  std::string error;
  auto format = BindFormat(&error);
  if (!format) return state.SkipWithError(error.c_str());
  REALobject instance = bench::WarmInstance(bench::Module(), "CurrencyFormatter");
  (*format)(instance, amount);
  for (auto _ : state) {
    host::StringRef text = (*format)(instance, amount);
    benchmark::DoNotOptimize(text.Get());
  }
}

void BM_FormatIcuLarge(benchmark::State &state, double amount) {
  UErrorCode status = U_ZERO_ERROR;
  UNumberFormat *format = unum_open(UNUM_CURRENCY, nullptr, 0, "en_US", nullptr, &status);
  if (U_FAILURE(status)) return state.SkipWithError(u_errorName(status));
  UChar text[512];  // 1e300: 301 digits, 100 separators, symbol and cents
  for (auto _ : state) {
    status = U_ZERO_ERROR;
    int32_t n = unum_formatDouble(format, amount, text, 512, nullptr, &status);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(text);
  }
  unum_close(format);
}

[[maybe_unused]] const bool kLargeRegistered = [] {
  for (const LargeAmount &a : kLargeAmounts) {
    benchmark::RegisterBenchmark((std::string("Format/plugin/") + a.name).c_str(), BM_FormatPluginLarge,
                                 a.value);
    benchmark::RegisterBenchmark((std::string("Format/icu/") + a.name).c_str(), BM_FormatIcuLarge, a.value);
  }
  return true;
}();

}  // namespace
