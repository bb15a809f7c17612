// Amounts and two masks through the registered three-argument CurrencyFormatter.Format.
// Input: 8 bytes of double, then the positive and the negative mask separated by a NUL byte.
// After each input every host string made is given up exactly once and no Core Foundation
// object is left alive.
#include <MacPlatform/Settings.h>
#include <host/plugin.h>
#include <host/strings.h>
#include <host/test_facilities.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_input.h"

namespace {

std::unique_ptr<host::LoadedPlugin> gPlugin;

void Die(const char *what, const std::string &detail) {
  (void)std::fprintf(stderr, "format_amount_fuzz: %s %s\n", what, detail.c_str());
  std::abort();
}

bool CallFormat(double amount, std::string_view positive, std::string_view negative, host::Value *result) {
  host::Value arguments[3];
  arguments[0] = host::Value::OfDouble(amount);
  arguments[1] = host::Value::OfUtf8(positive);
  arguments[2] = host::Value::OfUtf8(negative);
  std::string error;
  return gPlugin->Call("CurrencyFormatter", "Format", arguments, result, &error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  std::string error;
  gPlugin = host::LoadPlugin(LOCALE_PLUGIN_PATH, false, &error);
  if (!gPlugin) Die("the plug-in did not load:", error);
  // The instance fetches and keeps its symbol, sign and separators on first use; that is
  // not per input.
  for (double amount : {1234567.5, -1234567.5}) {
    host::Value warm;
    if (!CallFormat(amount, "$#,##0.00", "-$#,##0.00", &warm)) Die("warm-up call failed", "");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  double amount;
  std::string_view rest = TakeDouble(data, size, &amount);
  size_t split = rest.find('\0');
  std::string_view positive = rest.substr(0, split);
  std::string_view negative = split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);

  long objects = MPLiveObjectCount();
  host::StartLedger();
  {
    host::Value result;
    if (!CallFormat(amount, positive, negative, &result)) Die("call failed", "");
    if (result.type != host::ValueType::kString) Die("result is not a String", "");
  }
  host::LedgerReport report = host::CheckLedger();
  host::StopLedger();
  if (!report.Balanced()) {
    std::string texts;
    for (const std::string &t : report.liveTexts) texts += " \"" + t + "\"";
    Die("ledger unbalanced:", std::to_string(report.live) + " live, " + std::to_string(report.unlocksOfDead) +
                                  " unlocks of dead strings;" + texts);
  }
  if (MPLiveObjectCount() != objects) Die("Core Foundation objects left alive", "");
  return 0;
}
