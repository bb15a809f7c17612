// The host's Format mask language. Input: 8 bytes of double, then the mask (UTF-8).
// The result is always a string, valid UTF-8, and given back.
#include <host/strings.h>
#include <host/test_facilities.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "fuzz_input.h"
#include "host/detail/text_functions.h"

namespace {

void Die(const char *what) {
  (void)std::fprintf(stderr, "host_format_fuzz: %s\n", what);
  std::abort();
}

// Judges each sequence by its lead byte and the continuation bytes after it, not by the code point
// they spell; empty text passes.
bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    // 4 marks a byte that cannot lead: 0xE2 >> 4 is 14, so two follow, while 0x80 fits no case.
    size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
    // Keeps s[i + k] in bounds: E2 82 alone gives 0 + 2 >= 2, refused.
    if (extra == 4 || i + extra >= s.size()) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  double value;
  std::string_view mask = TakeDouble(data, size, &value);
  // Counted before format is made, so both strings must be gone by the last check.
  long live = host::LiveStringCount();
  REALstring format = host::NewUtf8String(mask);
  REALstring text = host::detail::FunctionFormat(value, format);
  if (!text) Die("no result");
  // A result with another tag is not checked.
  if (host::Encoding(text) == kREALEncodingUTF8 && !ValidUtf8(host::Bytes(text))) Die("result is not UTF-8");
  host::UnlockString(text);
  host::UnlockString(format);
  if (host::LiveStringCount() != live) Die("strings left alive");
  return 0;
}
