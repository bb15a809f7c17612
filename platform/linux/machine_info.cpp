#include "linux_facts/machine_info.h"

#include <sstream>

namespace linux_facts {
namespace {

// Undoes the quoting of one value: 'single' keeps everything, "double" lets a backslash
// escape $ ` " \ and a newline, and a bare backslash escapes the next character. Unquoted
// white space ends the value; a "#" there starts a comment.
std::optional<std::string> Unquote(const std::string &raw) {
  std::string out;
  size_t i = 0;
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == '\'') {
      const size_t end = raw.find('\'', i + 1);
      if (end == std::string::npos) return std::nullopt;
      out.append(raw, i + 1, end - i - 1);
      i = end + 1;
    } else if (c == '"') {
      ++i;
      bool closed = false;
      while (i < raw.size()) {
        const char d = raw[i];
        if (d == '"') {
          closed = true;
          ++i;
          break;
        }
        if (d == '\\' && i + 1 < raw.size()) {
          const char e = raw[i + 1];
          if (e == '$' || e == '`' || e == '"' || e == '\\') {
            out += e;
            i += 2;
            continue;
          }
          if (e == '\n') {
            i += 2;
            continue;
          }
        }
        out += d;
        ++i;
      }
      if (!closed) return std::nullopt;
    } else if (c == '\\') {
      if (i + 1 < raw.size()) out += raw[i + 1];
      i += 2;
    } else if (c == ' ' || c == '\t' || c == '#') {
      break;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> ShellAssignment(const std::string &text, const std::string &key) {
  std::optional<std::string> found;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    if (line.compare(start, key.size(), key) != 0 || start + key.size() >= line.size() ||
        line[start + key.size()] != '=')
      continue;
    std::optional<std::string> value = Unquote(line.substr(start + key.size() + 1));
    if (value) found = std::move(value);
  }
  return found;
}

}  // namespace linux_facts
