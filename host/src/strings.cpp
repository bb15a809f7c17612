// Host strings as the host's own code sees them: making, references, tags, and the text.
#include <host/strings.h>

#include "host/detail/short_paths.h"
#include "host/detail/utf.h"

namespace host {

using namespace detail;

// Gives the host's own code access to strings through the record behind each REALstring. The
// functions that read a string take null as empty text with no references and no encoding. ToUtf8
// and ToCodePoints analyse the text before they decode it.
REALstring NewString(std::string_view bytes, uint32_t encoding) {
  return MakeString(bytes, encoding);
}
REALstring NewUtf8String(std::string_view utf8) {
  return MakeString(utf8, kREALEncodingUTF8);
}

void LockString(REALstring s) {
  LockRecord(s);
}

void UnlockString(REALstring s) {
  UnlockRecord(s);
}

// A record the ledger keeps dead answers 0, whatever its refs field holds.
int32_t RefCount(REALstring s) {
  return s && !Is(Record(s), kDead) ? Record(s)->refs : 0;
}
uint32_t Encoding(REALstring s) {
  return s ? Record(s)->encoding : kREALEncodingNone;
}
void SetEncoding(REALstring s, uint32_t encoding) {
  if (s) SetEncodingOf(Record(s), encoding);
}

std::string_view Bytes(REALstring s) {
  if (!s) return {};
  // Comes before the pointer is taken, since giving a donor its own block changes s->buffer. The
  // view copies nothing and holds only while the string keeps that buffer.
  Own(Record(s));
  return {reinterpret_cast<const char *>(s->buffer + 1), s->length};
}

std::string ToUtf8(REALstring s) {
  if (!s) return {};
  StringRecord *r = Analysed(s);
  if (AsciiText(r)) return std::string(Bytes(s));
  std::string out;
  // Only a first guess: a Latin-1 byte from 0x80 up becomes two bytes in UTF-8.
  out.reserve(s->length);
  for (uint32_t at = 0, end = TextEnd(r); at < end;) AppendUtf8(out, DecodeAt(r, at, &at));
  return out;
}

std::u32string ToCodePoints(REALstring s) {
  std::u32string out;
  if (!s) return out;
  StringRecord *r = Analysed(s);
  out.reserve(r->characters);
  for (uint32_t at = 0, end = TextEnd(r); at < end;) out.push_back(DecodeAt(r, at, &at));
  return out;
}

}  // namespace host
