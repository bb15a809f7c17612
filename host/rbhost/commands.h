// rbhost's commands. Each writes its output through output.h and answers the exit status.
#ifndef RBHOST_COMMANDS_H
#define RBHOST_COMMANDS_H

#include <host/plugin.h>

#include <string>
#include <vector>

#include "arguments.h"

namespace rbhost {

// Exit statuses: what the user wrote wrong (2) apart from what failed on the system (1).
constexpr int kRunError = 1;
constexpr int kUsageError = 2;

int List(host::LoadedPlugin &plugin, const Options &o);
int Eval(host::LoadedPlugin &plugin, const Options &o);
int Report(host::LoadedPlugin &plugin, const Options &o);
// Needs no plug-in: the locale names ICU has data for, one a line.
int Locales(const Options &o);

// The names of `locales`, in ICU's order.
std::vector<std::string> LocaleNames();

// With --trace, the lookups made so far go to standard error, in order.
void FlushTrace(bool trace);

}  // namespace rbhost

#endif
