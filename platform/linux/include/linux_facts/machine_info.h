// Reading one assignment of a shell-style "KEY=value" file such as /etc/machine-info, the name
// in /etc/hostname, and the text rules for names read from the system.
#ifndef MACPLATFORM_LINUX_MACHINE_INFO_H
#define MACPLATFORM_LINUX_MACHINE_INFO_H

#include <cstddef>
#include <optional>
#include <string>

namespace linux_facts {

// The value of the last assignment of key, with shell quoting undone; nothing when the key is
// absent or its value is malformed (an unterminated quote). Nothing is ever expanded or run.
std::optional<std::string> ShellAssignment(const std::string &text, const std::string &key);

// The host name an etc/hostname holds: its first line that is neither blank nor a comment, without
// the white space around it; nothing when there is none.
std::optional<std::string> HostnameFileName(const std::string &text);

// System text that carries no encoding as UTF-8: kept when it is UTF-8, else read as Latin-1.
std::string SystemTextAsUtf8(const std::string &bytes);

// At most maxBytes of text, cut before a character that would not fit whole; bytes that are
// not UTF-8 are cut at maxBytes.
std::string CutAtCharacter(std::string text, size_t maxBytes);

}  // namespace linux_facts

#endif
