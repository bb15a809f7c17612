// Machine and user names.
#include "mp/identity.h"

#include <Carbon/Carbon.h>

#include <new>

#include "linux_facts/linux_facts.h"
#include "mp/cf_types.h"
#include "mp/state.h"

namespace mp {
std::optional<std::string> MachineNameUtf8() {
  const auto o = ReadSettings([](const State &s) { return s.machineName; });
  if (o.set && !o.present) return std::nullopt;
  return o.set ? o.value : linux_facts::MachineName();
}
}  // namespace mp

using namespace mp;

extern "C" {

// A C call: an allocation that fails gives what a failed creation gives, as no exception can
// pass the caller's frames.
CFStringRef CSCopyMachineName(void) try {
  const std::optional<std::string> name = MachineNameUtf8();
  if (!name) return nullptr;
  return CreateStringFromUtf8(*name);
} catch (const std::bad_alloc &) {
  return nullptr;
}

CFStringRef CSCopyUserName(Boolean useShortName) try {
  const auto o = ReadSettings([](const State &s) { return s.userName; });
  if (o.set && !o.present) return nullptr;
  if (o.set) return CreateStringFromUtf8(useShortName ? o.value.shortName : o.value.fullName);
  return CreateStringFromUtf8(linux_facts::UserName(useShortName));
} catch (const std::bad_alloc &) {
  return nullptr;
}

}  // extern "C"
