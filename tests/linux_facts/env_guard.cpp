/*
 * Gives a test a known starting point: the listed variables are remembered and unset at
 * construction and put back at destruction, while told warnings are gathered in a vector.
 */
#include "env_guard.h"

#include <stdlib.h>

#include "linux_facts/linux_facts.h"

namespace {
const char *const kVariables[] = {"LC_ALL",   "LC_TIME", "LC_NUMERIC", "LC_MONETARY", "LC_MEASUREMENT",
                                  "LC_CTYPE", "LANG",    "TZ",         "TZDIR"};
}

EnvGuard::EnvGuard() {
  for (const char *name : kVariables) {
    const char *v = getenv(name);
    // Unset is kept as nullopt, apart from set but empty, so the destructor unsets the one and
    // restores the other as "".
    saved_.emplace_back(name, v != nullptr ? std::optional<std::string>(v) : std::nullopt);
    unsetenv(name);
  }
}

EnvGuard::~EnvGuard() {
  for (const auto &[name, value] : saved_) Set(name.c_str(), value ? value->c_str() : nullptr);
  linux_facts::SetSystemRoot("/");
  linux_facts::SetChosenLocale("", "");
  linux_facts::SetChosenTimeZone("", "");
}

void EnvGuard::Set(const char *name, const char *value) {
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
}

WarningLog::WarningLog() {
  // Forgetting first lets a warning already told be told again, to this log.
  linux_facts::ForgetWarnings();
  linux_facts::SetWarningHandler(
      [](const char *message, void *context) {
        static_cast<std::vector<std::string> *>(context)->push_back(message);
      },
      &told);
}

WarningLog::~WarningLog() {
  linux_facts::SetWarningHandler(nullptr, nullptr);
  linux_facts::ForgetWarnings();
}
