// Splitting a fuzzer's input: a double taken off the front, the rest as text.
#ifndef FUZZ_FUZZ_INPUT_H
#define FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The first eight bytes as a double (0 when the input is shorter); the text that follows.
inline std::string_view TakeDouble(const uint8_t *data, size_t size, double *value) {
  *value = 0;
  if (size >= sizeof *value) {
    std::memcpy(value, data, sizeof *value);
    data += sizeof *value;
    size -= sizeof *value;
  }
  return std::string_view(reinterpret_cast<const char *>(data), size);
}

#endif
