// The machine's name as the platform answers it, shared by the name calls and the resource.
#ifndef MACPLATFORM_IDENTITY_H
#define MACPLATFORM_IDENTITY_H

#include <optional>
#include <string>

// The platform's own: its units reach these directly, not through the dynamic linker.
#pragma GCC visibility push(hidden)

namespace mp {
std::optional<std::string> MachineNameUtf8();  // none: the system has no name to give
}

#pragma GCC visibility pop

#endif
