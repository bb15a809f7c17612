// The host-language Format: each mask is parsed once and kept, keyed by its bytes. The masks
// met last are found by one word (short ones) in front of the one general lookup; plain masks
// are written straight into a small block in front of the general renderers.
#include <host/strings.h>

#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "host/detail/facilities.h"
#include "host/detail/format_mask.h"
#include "host/detail/global_functions.h"
#include "host/detail/short_paths.h"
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

// Each thread's own, as are the masks met last: a thread parses a mask once, and nothing one
// thread looks at is cleared or moved by another. Freed when the thread ends.
MaskCache &Cache() {
  thread_local MaskCache cache;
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

// The first n bytes (1 to 8) at p as one number, the same for the same bytes: p must be
// readable for 8 bytes (every host string's text is, kTextRoom), and the bytes after the
// n are shifted out, so what lies there does not count.
inline uint64_t HeadOf(const unsigned char *p, uint32_t n) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  const unsigned drop = 64 - 8 * n;
  return std::endian::native == std::endian::little ? word << drop : word >> drop;
}
static_assert(kTextRoom >= 8);
constexpr uint32_t kMostHeadBytes = 8;
constexpr int kRecent = 4;
[[gnu::tls_model("initial-exec")]] thread_local Recent tRecent[kRecent];
[[gnu::tls_model("initial-exec")]] thread_local int tRecentNext = 0;

// The one lookup: the masks met last that are ASCII by their bytes alone, without a scan
// (the same bytes in any tag but UTF-16 are the same ASCII text); then by bytes and reading;
// then the table, parsing a mask met for the first time.
const CachedMask *MaskOf(REALstring format, CachedMask *scratch) {
  std::string_view bytes = Bytes(format);  // a donor gets its own block first
  if (format && Record(format)->encoding != kREALEncodingUTF16) {
    for (const Recent &r : tRecent)
      if (r.ascii && r.key == bytes) return r.entry;
  }
  Text readAs = format ? ReadAs(Analysed(format)) : Text::kBytes8;
  if (format && AsciiText(Record(format))) readAs = Text::kBytes8;
  for (const Recent &r : tRecent)
    if (r.entry && r.entry->readAs == readAs && r.key == bytes) return r.entry;
  MaskCache &cache = Cache();
  auto found = cache.find(bytes);
  if (found == cache.end()) {
    if (cache.size() >= kMaxCachedMasks) {
      cache.clear();
      for (Recent &r : tRecent) r = Recent();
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
    unsigned char padded[kMostHeadBytes] = {};
    std::memcpy(padded, found->first.data(), size);
    recent.shortSize = size;
    recent.head = HeadOf(padded, size);
  }
  tRecent[tRecentNext] = recent;
  tRecentNext = (tRecentNext + 1) % kRecent;
  return &found->second;
}

// The short lookup, inline: the answer MaskOf gives for an ASCII mask of 1 to 8 bytes met
// lately ("0", "0.00"), by its length and one word of its bytes, whether or not the string
// was read; null where MaskOf must look.
HOST_FAST_INLINE const CachedMask *RecentShortMask(REALstring format) {
  if (!format) return nullptr;
  const StringRecord *f = Record(format);
  if (f->encoding == kREALEncodingUTF16 || Is(f, kDonor)) return nullptr;
  uint32_t n = format->length;
  if (n == 0 || n > kMostHeadBytes) return nullptr;
  uint64_t head = HeadOf(format->buffer + 1, n);
  for (const Recent &r : tRecent) {
    if (r.head == head && r.shortSize == n) {
      CountHit(ShortPath::kMaskRecent);
      return r.entry;
    }
  }
  return nullptr;
}

}  // namespace

// Two digits a division: half the divisions of a digit at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of v at out, without leading zeros (none for 0); the byte after them.
// Inline and without a call, unlike std::to_chars, so that the callers save no registers.
HOST_FAST_INLINE char *PutWhole(char *out, uint64_t v) {
  if (v == 0) return out;
  // Digits from the bit width (log10 2 is about 1233 / 4096), one too many below a power of ten.
  auto guess = static_cast<uint32_t>(std::bit_width(v) * 1233) >> 12;
  char *end = out + guess + (v >= kPowersOfTen[guess] ? 1 : 0);
  char *p = end;
  while (v >= 100) {
    uint64_t q = v / 100;
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (v - 100 * q), 2);
    v = q;
  }
  if (v >= 10) {
    std::memcpy(p - 2, kDigitPairs + 2 * v, 2);
  } else {
    p[-1] = static_cast<char>('0' + v);
  }
  return end;
}

// The decimals, `places` digits with leading zeros, at out. Out of line, as PadWithZeros: the
// common masks never need them, and their writers keep no registers across a call.
[[gnu::noinline]] static void PutDecimals(unsigned char *out, uint64_t decimals, int places) {
  for (int i = places; i >= 2; i -= 2, decimals /= 100)
    std::memcpy(out + i - 2, kDigitPairs + 2 * (decimals % 100), 2);
  if (places & 1) out[0] = static_cast<unsigned char>('0' + decimals);
}

// The digits at text moved up to end at text + zeros, "0"s before them.
[[gnu::noinline]] static void PadWithZeros(char *text, uint32_t digits, uint32_t zeros) {
  std::memmove(text + zeros - digits, text, digits);
  std::memset(text, '0', zeros - digits);
}

// A plain mask's text written straight into a new string: the whole digits padded with
// "0"s to the mask's, then the point and the decimals. Null where RenderPlain must write it.
// kDecimals is the mask's decimals where the caller knows them (kAnyDecimals where not), so
// that the common masks ("0" and "0.00") are written with their digit loops unrolled and
// nothing called on the way.
constexpr int kAnyDecimals = -2;
template <int kDecimals = kAnyDecimals>
HOST_FAST_INLINE static REALstring FormatPlain(const PlainMask &mask, double value) {
  const int maskDecimals = kDecimals == kAnyDecimals ? mask.decimals : kDecimals;
  int places = maskDecimals > 0 ? maskDecimals : 0;
  std::optional<PlainParts> parts = SplitPlain(value, places);
  if (!parts) return nullptr;
  auto zeros = static_cast<uint32_t>(mask.wholeZeros);
  // The common masks pad with one "0" at most; more go the general way, so that nothing here
  // makes a call and keeps registers across it.
  if (kDecimals != kAnyDecimals && zeros > 1) return nullptr;
  uint32_t tail = maskDecimals >= 0 ? 1 + static_cast<uint32_t>(places) : 0;
  // Room for the longest text of this mask: the digits go straight to the string.
  constexpr uint32_t kMostDigits = 20;
  StringRecord *r =
      (zeros > kMostDigits ? zeros : kMostDigits) + tail <= kSmallCapacity ? TakeSmallFor() : nullptr;
  if (!r) return nullptr;
  unsigned char *buffer = SmallBuffer(r);
  auto *text = reinterpret_cast<char *>(buffer + 1);
  // The whole part shows no digit of its own for zero; the "0"s pad it.
  char *end = PutWhole(text, parts->whole);
  auto digits = static_cast<uint32_t>(end - text);
  if (digits < zeros) {
    if (zeros == 1) [[likely]] {  // "0" before the point of a value below 1, the common case
      *text = '0';
    } else {
      PadWithZeros(text, digits, zeros);
    }
    end = text + zeros;
  }
  if (tail) {
    *end = '.';
    auto *decimals = reinterpret_cast<unsigned char *>(end + 1);
    if (places == 2) [[likely]] {  // cents
      std::memcpy(decimals, kDigitPairs + 2 * parts->decimals, 2);
    } else {
      PutDecimals(decimals, parts->decimals, places);
    }
    end += tail;
  }
  auto n = static_cast<uint32_t>(end - text);
  Finish(r, buffer, n, kREALEncodingASCII, kAsciiForm, n);
  CountHit(kDecimals == -1  ? ShortPath::kFormatWhole
           : kDecimals == 2 ? ShortPath::kFormatCents
                            : ShortPath::kFormatPlain);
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
  unsigned char high = 0;  // every byte's top bit, in one pass the compiler can widen
  for (unsigned char c : rendered) high |= c;
  bool ascii = high < 0x80;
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

// A mask not met lately, or a long one: looked up or parsed, then rendered.
[[gnu::noinline]] static REALstring FormatLookingUp(double value, REALstring format) {
  CachedMask scratch;
  const CachedMask *mask = MaskOf(format, &scratch);
  if (mask->plain.plain)
    if (REALstring text = FormatPlain(mask->plain, value)) return text;
  return FormatGeneral(mask, value);
}

// A plain mask of other decimals, met lately.
[[gnu::noinline]] static REALstring FormatOtherPlain(const CachedMask *mask, double value) {
  if (REALstring text = FormatPlain(mask->plain, value)) return text;
  return FormatGeneral(mask, value);
}

HOST_FAST_INLINE static REALstring Format(double value, REALstring format) {
  if (!AllowAllocation()) return nullptr;
  const CachedMask *mask = RecentShortMask(format);
  if (!mask) return FormatLookingUp(value, format);
  if (!mask->plain.plain) return FormatGeneral(mask, value);
  // The masks an amount is split with: its whole digits, and its cents.
  REALstring text = nullptr;
  if (mask->plain.decimals == -1) {
    text = FormatPlain<-1>(mask->plain, value);
  } else if (mask->plain.decimals == 2) {
    text = FormatPlain<2>(mask->plain, value);
  } else {
    return FormatOtherPlain(mask, value);
  }
  return text ? text : FormatGeneral(mask, value);
}

REALstring FunctionFormat(double value, REALstring format) {
  return LoggedEntry<kFormatDeclaration, Format>(value, format);
}

}  // namespace host::detail
