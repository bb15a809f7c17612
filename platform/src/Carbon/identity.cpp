// Machine and user names.
#include "mp/identity.h"

#include <Carbon/Carbon.h>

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

CFStringRef CSCopyMachineName(void) {
  const std::optional<std::string> name = MachineNameUtf8();
  if (!name) return nullptr;
  return CreateStringFromUtf8(*name);
}

CFStringRef CSCopyUserName(Boolean useShortName) {
  const auto o = ReadSettings([](const State &s) { return s.userName; });
  if (o.set && !o.present) return nullptr;
  if (o.set) return CreateStringFromUtf8(useShortName ? o.value.shortName : o.value.fullName);
  return CreateStringFromUtf8(linux_facts::UserName(useShortName));
}

}  // extern "C"
