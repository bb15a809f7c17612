// The host's one UTF-8 and UTF-16 codec. UTF-8 as RFC 3629 has it (no overlong forms, no
// surrogates, nothing past U+10FFFF); a malformed sequence decodes as U+FFFD of one byte, so a
// scan and a decode always agree on where characters start. UTF-16 in the machine's order,
// where a lone surrogate stands for itself.
#ifndef HOST_DETAIL_UTF_H
#define HOST_DETAIL_UTF_H

#include <cstdint>
#include <cstring>
#include <string>

namespace host::detail {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at p, of the n bytes left (n > 0), and how many bytes it takes. Inline: the
// scans and comparisons decode every character.
inline char32_t DecodeUtf8(const unsigned char *p, uint32_t n, uint32_t *length) {
  unsigned char b = p[0];
  *length = 1;
  if (b < 0x80) return b;
  uint32_t need;
  char32_t c;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    c = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    c = b & 0x07;
  } else {
    return kReplacement;
  }
  if (n < need + 1) return kReplacement;
  for (uint32_t i = 1; i <= need; ++i) {
    if ((p[i] & 0xC0) != 0x80) return kReplacement;
    c = (c << 6) | (p[i] & 0x3F);
  }
  if ((need == 2 && c < 0x800) || (need == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF))
    return kReplacement;
  *length = need + 1;
  return c;
}

inline uint16_t Utf16UnitAt(const unsigned char *p) {
  uint16_t u;
  std::memcpy(&u, p, 2);
  return u;
}

inline char32_t DecodeUtf16(const unsigned char *p, uint32_t n, uint32_t *length) {
  uint16_t u = Utf16UnitAt(p);
  *length = 2;
  if (u >= 0xD800 && u <= 0xDBFF && n >= 4) {
    uint16_t low = Utf16UnitAt(p + 2);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      *length = 4;
      return 0x10000 + (static_cast<char32_t>(u - 0xD800u) << 10) + (low - 0xDC00u);
    }
  }
  return u;
}

// c's bytes written at out (room for 4), and their count. UTF-8 writes U+FFFD for a
// surrogate, which only UTF-16 can carry (alone).
uint32_t EncodeUtf8(char32_t c, unsigned char *out);
uint32_t EncodeUtf16(char32_t c, unsigned char *out);  // native order
constexpr uint32_t Utf8Length(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : (c < 0x10000 || c > 0x10FFFF) ? 3 : 4;
}
constexpr uint32_t Utf16Length(char32_t c) {
  return c < 0x10000 ? 2 : 4;
}

inline void AppendUtf8(std::string &out, char32_t c) {
  unsigned char bytes[4];
  out.append(reinterpret_cast<const char *>(bytes), EncodeUtf8(c, bytes));
}

}  // namespace host::detail

#endif
