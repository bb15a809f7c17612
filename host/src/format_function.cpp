// The host-language Format: each mask is parsed once and kept, keyed by its bytes.
#include <host/strings.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "facilities.h"
#include "format_mask.h"
#include "string_record.h"
#include "text_functions.h"

namespace host::detail {

namespace {

struct BytesHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
struct CachedMask {
  Text readAs;
  ParsedMask mask;
};
using MaskCache = std::unordered_map<std::string, CachedMask, BytesHash, std::equal_to<>>;
constexpr size_t kMaxCachedMasks = 256;

MaskCache &Cache() {
  static MaskCache cache;
  return cache;
}

const ParsedMask &MaskOf(REALstring format, ParsedMask *scratch) {
  std::string_view bytes = Bytes(format);
  Text readAs = format ? Analysed(format)->readAs : Text::Bytes8;
  if (format && Record(format)->ascii) readAs = Text::Bytes8;
  MaskCache &cache = Cache();
  auto found = cache.find(bytes);
  if (found != cache.end()) {
    if (found->second.readAs == readAs) return found->second.mask;
    *scratch = ParseMask(ToUtf8(format));  // same bytes, other encoding: rare, not kept
    return *scratch;
  }
  if (cache.size() >= kMaxCachedMasks) cache.clear();
  auto inserted = cache.emplace(std::string(bytes), CachedMask{readAs, ParseMask(ToUtf8(format))});
  return inserted.first->second.mask;
}

}  // namespace

REALstring FunctionFormat(double value, REALstring format) {
  LogCall("Format(value as Double, format as String) as String");
  if (!AllowAllocation()) return nullptr;
  ParsedMask scratch;
  const ParsedMask &mask = MaskOf(format, &scratch);
  thread_local std::string text;
  RenderMask(mask, value, &text);
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  REALstring result = MakeString(text, ascii ? kREALEncodingASCII : kREALEncodingUTF8);
  if (ascii) SetShape(Record(result), Shape::Fixed, Text::Bytes8, true, static_cast<uint32_t>(text.size()));
  return result;
}

}  // namespace host::detail
