// The host-language Format: each mask is parsed once and kept, keyed by its bytes.
#include <host/strings.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "host/detail/facilities.h"
#include "host/detail/format_mask.h"
#include "host/detail/global_functions.h"
#include "host/detail/string_record.h"
#include "host/detail/text_functions.h"

namespace host::detail {

namespace {

struct BytesHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
struct CachedMask {
  Text readAs;
  ParsedMask mask;
  PlainMask plain;
};
using MaskCache = std::unordered_map<std::string, CachedMask, BytesHash, std::equal_to<>>;
constexpr size_t kMaxCachedMasks = 256;

MaskCache &Cache() {
  static MaskCache cache;
  return cache;
}

// The masks met last, compared byte for byte before the table is hashed: a caller that
// formats in a loop uses the same one or two masks, each built afresh.
struct Recent {
  std::string_view key;  // the table's own key
  const CachedMask *entry = nullptr;
  bool ascii = false;  // the key is ASCII text, read as bytes
  // For an ASCII key of 1 to 8 bytes: its length and HeadOf its bytes, else 0.
  uint32_t shortSize = 0;
  uint64_t head = 0;
};

// The bytes of a text of 1 to 8 bytes as one number, the same for the same bytes: two words
// that overlap where the length is not their size.
inline uint64_t HeadOf(const unsigned char *p, uint32_t n) {
  if (n >= 4) {
    uint32_t first, last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    return first | uint64_t{last} << 32;
  }
  if (n >= 2) {
    uint16_t first, last;
    std::memcpy(&first, p, 2);
    std::memcpy(&last, p + n - 2, 2);
    return first | uint32_t{last} << 16;
  }
  return p[0];
}
constexpr uint32_t kMostHeadBytes = 8;
constexpr int kRecent = 4;
Recent gRecent[kRecent];
int gRecentNext = 0;

const CachedMask *MaskOf(REALstring format, CachedMask *scratch) {
  std::string_view bytes = Bytes(format);
  Text readAs = format ? ReadAs(Analysed(format)) : Text::kBytes8;
  if (format && AsciiText(Record(format))) readAs = Text::kBytes8;
  for (const Recent &r : gRecent)
    if (r.entry && r.entry->readAs == readAs && r.key == bytes) return r.entry;
  MaskCache &cache = Cache();
  auto found = cache.find(bytes);
  if (found == cache.end()) {
    if (cache.size() >= kMaxCachedMasks) {
      cache.clear();
      for (Recent &r : gRecent) r = Recent();
    }
    ParsedMask parsed = ParseMask(ToUtf8(format));
    PlainMask plain = PlainForm(parsed);
    found = cache.emplace(std::string(bytes), CachedMask{readAs, std::move(parsed), plain}).first;
  } else if (found->second.readAs != readAs) {
    scratch->mask = ParseMask(ToUtf8(format));  // same bytes, other encoding: rare, not kept
    scratch->plain = PlainForm(scratch->mask);
    return scratch;
  }
  bool ascii = found->second.readAs == Text::kBytes8;  // not UTF-16 units that look like ASCII
  for (char c : found->first) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  Recent recent{found->first, &found->second, ascii};
  auto size = static_cast<uint32_t>(found->first.size());
  if (ascii && size >= 1 && size <= kMostHeadBytes) {
    recent.shortSize = size;
    recent.head = HeadOf(reinterpret_cast<const unsigned char *>(found->first.data()), size);
  }
  gRecent[gRecentNext] = recent;
  gRecentNext = (gRecentNext + 1) % kRecent;
  return &found->second;
}

// The same answer as MaskOf for an ASCII mask met lately, by its length and bytes alone,
// without the scans, whether or not the string was read before: the same bytes in any tag
// but UTF-16 are the same ASCII text. Null where MaskOf must look.
const CachedMask *RecentAsciiMask(REALstring format) {
  if (!format) return nullptr;
  const StringRecord *f = Record(format);
  if (f->encoding == kREALEncodingUTF16 || Is(f, kDonor)) return nullptr;
  const unsigned char *bytes = format->buffer + 1;
  uint32_t n = format->length;
  if (n >= 1 && n <= kMostHeadBytes) {
    uint64_t head = HeadOf(bytes, n);
    for (const Recent &r : gRecent)
      if (r.shortSize == n && r.head == head) return r.entry;
    return nullptr;
  }
  for (const Recent &r : gRecent) {
    if (!r.ascii || r.key.size() != n) continue;
    uint32_t i = 0;
    while (i < n && static_cast<unsigned char>(r.key[i]) == bytes[i]) ++i;
    if (i == n) return r.entry;
  }
  return nullptr;
}

}  // namespace

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimals, `places` digits with leading zeros, at out.
static void PutDecimals(unsigned char *out, uint64_t decimals, int places) {
  if (places == 2) {  // cents
    std::memcpy(out, kDigitPairs + 2 * decimals, 2);
    return;
  }
  for (int i = places; i >= 2; i -= 2, decimals /= 100)
    std::memcpy(out + i - 2, kDigitPairs + 2 * (decimals % 100), 2);
  if (places & 1) out[0] = static_cast<unsigned char>('0' + decimals);
}

// A plain mask's text written straight into a new string: the whole digits padded with
// "0"s to the mask's, then the point and the decimals. Null where RenderPlain must write it.
[[gnu::always_inline]] static inline REALstring FormatPlain(const PlainMask &mask, double value) {
  int places = mask.decimals > 0 ? mask.decimals : 0;
  std::optional<PlainParts> parts = SplitPlain(value, places);
  if (!parts) return nullptr;
  auto zeros = static_cast<uint32_t>(mask.wholeZeros);
  uint32_t tail = mask.decimals >= 0 ? 1 + static_cast<uint32_t>(places) : 0;
  // Room for the longest text of this mask: the digits go straight to the string.
  constexpr uint32_t kMostDigits = 20;
  StringRecord *r = (zeros > kMostDigits ? zeros : kMostDigits) + tail <= kSmallCapacity
                        ? TakeSmall(kREALEncodingASCII)
                        : nullptr;
  if (!r) return nullptr;
  auto *text = reinterpret_cast<char *>(r->pub.buffer + 1);
  // The whole part shows no digit of its own for zero; the "0"s pad it.
  char *end = parts->whole ? std::to_chars(text, text + kMostDigits, parts->whole).ptr : text;
  auto digits = static_cast<uint32_t>(end - text);
  if (digits < zeros) {
    if (zeros == 1) {  // "0" before the point of a value below 1, the common case
      *text = '0';
    } else {
      std::memmove(text + zeros - digits, text, digits);
      std::memset(text, '0', zeros - digits);
    }
    end = text + zeros;
  }
  if (tail) {
    *end = '.';
    PutDecimals(reinterpret_cast<unsigned char *>(end + 1), parts->decimals, places);
    end += tail;
  }
  auto n = static_cast<uint32_t>(end - text);
  Finish(r, n, kREALEncodingASCII, kAsciiForm, n);
  return &r->pub;
}

// Any other mask, or a value the plain writer does not take.
[[gnu::noinline]] static REALstring FormatGeneral(const CachedMask *mask, double value) {
  char plain[kPlainBufferBytes];
  std::optional<std::string_view> text =
      mask->plain.plain ? RenderPlain(mask->plain, value, plain) : std::nullopt;
  if (text) {
    auto n = static_cast<uint32_t>(text->size());
    StringRecord *r = AllocateUnset(n, kREALEncodingASCII);
    CopyBytes(r->pub.buffer + 1, reinterpret_cast<const unsigned char *>(text->data()), n);
    Finish(r, n, kREALEncodingASCII, kAsciiForm, n);
    return &r->pub;
  }
  thread_local std::string rendered;
  RenderMask(mask->mask, value, &rendered);
  bool ascii = true;
  for (unsigned char c : rendered) ascii = ascii && c < 0x80;
  auto n = static_cast<uint32_t>(rendered.size());
  uint32_t encoding = ascii ? kREALEncodingASCII : kREALEncodingUTF8;
  StringRecord *r = AllocateUnset(n, encoding);
  CopyBytes(r->pub.buffer + 1, reinterpret_cast<const unsigned char *>(rendered.data()), n);
  if (ascii) {
    Finish(r, n, encoding, kAsciiForm, n);
  } else {
    SetLength(r, n);
  }
  return &r->pub;
}

// A mask not met lately: looked up or parsed, then rendered.
[[gnu::noinline]] static REALstring FormatLookingUp(double value, REALstring format) {
  CachedMask scratch;
  const CachedMask *mask = MaskOf(format, &scratch);
  if (mask->plain.plain)
    if (REALstring text = FormatPlain(mask->plain, value)) return text;
  return FormatGeneral(mask, value);
}

[[gnu::always_inline]] static inline REALstring Format(double value, REALstring format) {
  if (!AllowAllocation()) return nullptr;
  const CachedMask *mask = RecentAsciiMask(format);
  if (!mask) return FormatLookingUp(value, format);
  if (mask->plain.plain)
    if (REALstring text = FormatPlain(mask->plain, value)) return text;
  return FormatGeneral(mask, value);
}

REALstring FunctionFormat(double value, REALstring format) {
  if (gCallLogOn) [[unlikely]]
    return Logged<kFormatDeclaration, Format>(value, format);
  return Format(value, format);
}

}  // namespace host::detail
