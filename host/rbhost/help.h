// rbhost's help: the whole usage, or one command's.
#ifndef RBHOST_HELP_H
#define RBHOST_HELP_H

#include <string>

namespace rbhost {
std::string HelpText(const std::string &command);  // "" for the general help
}

#endif
