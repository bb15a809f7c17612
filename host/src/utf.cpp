// The codec's writing half (its reading half is inline in the header): UTF-8 as RFC 3629 has
// it, UTF-16 in the machine's order.
#include "host/detail/utf.h"

#include <cstring>

namespace host::detail {

static void PutUnit(unsigned char *out, uint16_t u) {
  std::memcpy(out, &u, 2);
}

uint32_t EncodeUtf8(char32_t c, unsigned char *out) {
  // A lone UTF-16 surrogate has no UTF-8 form; its bytes would read back as three bad ones.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
  if (c < 0x80) {
    out[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return 4;
}

uint32_t EncodeUtf16(char32_t c, unsigned char *out) {
  if (c < 0x10000) {
    PutUnit(out, static_cast<uint16_t>(c));
    return 2;
  }
  c -= 0x10000;
  PutUnit(out, static_cast<uint16_t>(0xD800 + (c >> 10)));
  PutUnit(out + 2, static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
  return 4;
}

}  // namespace host::detail
