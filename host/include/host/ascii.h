// Letters compared without case, ASCII only (never the C locale's idea of case), as the host
// language compares names, declarations and text.
#ifndef HOST_ASCII_H
#define HOST_ASCII_H

#include <cstddef>
#include <string_view>

namespace host {

constexpr char32_t FoldAsciiCase(char32_t c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAsciiCase(static_cast<unsigned char>(a[i])) != FoldAsciiCase(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace host

#endif
