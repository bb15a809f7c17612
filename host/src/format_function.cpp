// The host-language Format: each mask is parsed once and kept, keyed by its bytes.
#include <host/strings.h>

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
};
constexpr int kRecent = 4;
Recent gRecent[kRecent];
int gRecentNext = 0;

const CachedMask *MaskOf(REALstring format, CachedMask *scratch) {
  std::string_view bytes = Bytes(format);
  Text readAs = format ? Analysed(format)->readAs : Text::kBytes8;
  if (format && Record(format)->ascii) readAs = Text::kBytes8;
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
  gRecent[gRecentNext] = Recent{found->first, &found->second};
  gRecentNext = (gRecentNext + 1) % kRecent;
  return &found->second;
}

// The same answer as MaskOf for an ASCII mask met lately, by its length and bytes alone,
// without the scans; null where MaskOf must look.
const CachedMask *RecentAsciiMask(REALstring format) {
  if (!format) return nullptr;
  const StringRecord *f = Record(format);
  if (f->shape != Shape::kFixed || !f->ascii || f->donor || f->shapeLength != format->length ||
      f->shapeEncoding != f->encoding)
    return nullptr;
  const unsigned char *bytes = format->buffer + 1;
  uint32_t n = format->length;
  for (const Recent &r : gRecent) {
    if (!r.entry || r.key.size() != n || r.entry->readAs != Text::kBytes8) continue;
    uint32_t i = 0;
    while (i < n && static_cast<unsigned char>(r.key[i]) == bytes[i]) ++i;
    if (i == n) return r.entry;
  }
  return nullptr;
}

}  // namespace

REALstring FunctionFormat(double value, REALstring format) {
  LogCall(kFormatDeclaration);
  if (!AllowAllocation()) return nullptr;
  const CachedMask *mask = RecentAsciiMask(format);
  CachedMask scratch;
  if (!mask) mask = MaskOf(format, &scratch);
  char plain[kPlainBufferBytes];
  std::optional<std::string_view> text =
      mask->plain.plain ? RenderPlain(mask->plain, value, plain) : std::nullopt;
  if (text) {
    auto n = static_cast<uint32_t>(text->size());
    StringRecord *r = Allocate(n, kREALEncodingASCII);
    CopyBytes(r->pub.buffer + 1, reinterpret_cast<const unsigned char *>(text->data()), n);
    SetLength(r, n);
    SetShape(r, Shape::kFixed, Text::kBytes8, true, n);
    return &r->pub;
  }
  thread_local std::string rendered;
  RenderMask(mask->mask, value, &rendered);
  bool ascii = true;
  for (unsigned char c : rendered) ascii = ascii && c < 0x80;
  REALstring result = MakeString(rendered, ascii ? kREALEncodingASCII : kREALEncodingUTF8);
  if (ascii)
    SetShape(Record(result), Shape::kFixed, Text::kBytes8, true, static_cast<uint32_t>(rendered.size()));
  return result;
}

}  // namespace host::detail
