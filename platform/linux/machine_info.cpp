/*
 * Picks single values out of configuration text already in memory and readies strings for callers
 * that need UTF-8 or a byte limit. ShellAssignment finds the line for a key and has Unquote strip
 * its shell quoting, while HostnameFileName takes the first meaningful line as it stands.
 * Converting to UTF-8 can lengthen a text, so a byte limit holds only when CutAtCharacter runs
 * after SystemTextAsUtf8. No state is kept between calls.
 */
#include "linux_facts/machine_info.h"

#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <climits>
#include <cstdint>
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
      // A backslash at the very end adds nothing; the step of two then passes the end and stops
      // the loop.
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
    // The length test must come before the "=" is read. Requiring "=" right after the key keeps ID
    // from matching ID_LIKE=x.
    if (line.compare(start, key.size(), key) != 0 || start + key.size() >= line.size() ||
        line[start + key.size()] != '=')
      continue;
    std::optional<std::string> value = Unquote(line.substr(start + key.size() + 1));
    // The last well-formed assignment wins; one with an unclosed quote leaves the earlier value in
    // place.
    if (value) found = std::move(value);
  }
  return found;
}

std::optional<std::string> HostnameFileName(const std::string &text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    return line.substr(start, line.find_last_not_of(" \t\r") - start + 1);
  }
  return std::nullopt;
}

std::string SystemTextAsUtf8(const std::string &bytes) {
  if (bytes.size() > INT32_MAX) return std::string();
  const auto *s = reinterpret_cast<const uint8_t *>(bytes.data());
  const auto length = static_cast<int32_t>(bytes.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    // U8_NEXT moves i past the sequence and sets c negative if it is ill-formed.
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      std::string utf8;
      // One bad byte makes the whole text Latin-1, so a lone E9 becomes C3 A9.
      icu::UnicodeString(bytes.data(), length, "ISO-8859-1").toUTF8String(utf8);
      return utf8;
    }
  }
  return bytes;
}

std::string CutAtCharacter(std::string text, size_t maxBytes) {
  if (text.size() <= maxBytes || maxBytes > INT32_MAX) return text;
  const auto *s = reinterpret_cast<const uint8_t *>(text.data());
  // The text is longer than the limit here, so the byte at cut exists. With 61 C3 A9 and a limit
  // of 2, cut falls on A9 and moves back to 1, leaving 61.
  auto cut = static_cast<int32_t>(maxBytes);
  // Moves back to the lead byte only when the bytes from there on form one character.
  U8_SET_CP_START(s, 0, cut);
  text.resize(static_cast<size_t>(cut));
  return text;
}

}  // namespace linux_facts
