// The host Format's writers against the general renderer. Input: a byte choosing how the value
// is made (its bits as they stand, or a whole number of cents, units or thousandths, which
// the short writers take), a byte of "0"s before the point and one of decimals (0xFF: no
// point), 8 bytes of value, then, when the first byte's high bit is set, the mask's own text
// in place of the "0"s. Each value goes through the mask met for the first time and met
// again (the one-word lookup and the writers of the common masks), and must give the text
// RenderMask gives for the mask as the host reads it, as an ASCII string, with no string left alive.
#include <host/strings.h>
#include <host/test_facilities.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "host/detail/format_mask.h"
#include "host/detail/text_functions.h"

namespace {

void Die(const char *what, std::string_view mask, double value, std::string_view got, std::string_view want) {
  (void)std::fprintf(stderr,
                     "host_format_diff_fuzz: %s: mask \"%.*s\", value %.17g: \"%.*s\", want \"%.*s\"\n", what,
                     static_cast<int>(mask.size()), mask.data(), value, static_cast<int>(got.size()),
                     got.data(), static_cast<int>(want.size()), want.data());
  std::abort();
}

double MakeValue(uint8_t how, double bits) {
  uint64_t raw;
  std::memcpy(&raw, &bits, sizeof raw);
  const auto whole = static_cast<double>(static_cast<int64_t>(raw) >> (how & 0x1F));
  switch ((how >> 5) & 3) {
    case 0:
      return bits;
    case 1:
      return whole / 100;
    case 2:
      return whole;
    default:
      return whole / 1000;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  const uint8_t how = data[0], zeros = data[1], decimals = data[2];
  double bits;
  std::string_view text = TakeDouble(data + 3, size - 3, &bits);
  const double value = MakeValue(how, bits);
  std::string mask;
  if (how & 0x80) {
    mask.assign(text);
  } else {
    mask.assign(zeros % (host::detail::kMaxPlainZeros + 3), '0');
    if (decimals != 0xFF) mask += "." + std::string(decimals % (host::detail::kMaxPlainZeros + 3), '0');
  }
  const long live = host::LiveStringCount();
  std::string want;
  {
    host::StringRef read(host::NewString(mask, kREALEncodingUTF8));  // as Format reads it
    host::detail::RenderMask(host::detail::ParseMask(host::ToUtf8(read.Get())), value, &want);
  }
  for (int call = 0; call < 2; ++call) {
    REALstring format = host::NewString(mask, kREALEncodingUTF8);
    REALstring result = host::detail::FunctionFormat(value, format);
    if (!result) Die("no result", mask, value, {}, want);
    std::string_view got = host::Bytes(result);
    if (got != want) Die(call == 0 ? "first call" : "mask met again", mask, value, got, want);
    bool ascii = true;
    for (unsigned char c : got) ascii = ascii && c < 0x80;
    if (ascii && host::Encoding(result) != kREALEncodingASCII)
      Die("ASCII text not tagged ASCII", mask, value, got, want);
    host::UnlockString(result);
    host::UnlockString(format);
  }
  if (host::LiveStringCount() != live) Die("strings left alive", mask, value, {}, want);
  return 0;
}
