// The machine's name as the platform answers it, shared by the name calls and the resource.
#ifndef MACPLATFORM_IDENTITY_H
#define MACPLATFORM_IDENTITY_H

#include <string>

namespace mp {
bool MachineNameUtf8(std::string &out);  // false: the system has no name to give
}

#endif
