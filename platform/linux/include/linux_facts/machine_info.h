// Reading one assignment of a shell-style "KEY=value" file such as /etc/machine-info.
#ifndef MACPLATFORM_LINUX_MACHINE_INFO_H
#define MACPLATFORM_LINUX_MACHINE_INFO_H

#include <optional>
#include <string>

namespace linux_facts {

// The value of the last assignment of key, with shell quoting undone; nothing when the key is
// absent or its value is malformed (an unterminated quote). Nothing is ever expanded or run.
std::optional<std::string> ShellAssignment(const std::string &text, const std::string &key);

}  // namespace linux_facts

#endif
