// The host's own record behind a REALstring, and what the entries share about it.
#ifndef HOST_SRC_STRING_RECORD_H
#define HOST_SRC_STRING_RECORD_H

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "host_interface.h"

namespace host::detail {

// How a string's characters map onto its bytes, found by one scan and kept until the length
// or the encoding changes. Fixed: every character is one code unit (ASCII, Latin-1 bytes,
// UTF-16 without surrogates), so a character index is a multiplication.
enum class Shape : uint8_t { Unknown, Fixed, Variable };

// How a string's bytes are read: single bytes (ASCII, Latin-1), UTF-8, or UTF-16.
enum class Text : uint8_t { Bytes8, Utf8, Utf16 };

struct StringRecord {
  REALstringStruct pub;  // first, so a REALstring is the record's address
  int32_t refs;
  uint32_t encoding;
  uint32_t capacity;  // bytes of text that fit after the length byte
  uint8_t sizeClass;  // free list it returns to; kBigClass: malloc'd on its own
  uint8_t dead;       // freed while the ledger keeps dead records aside
  uint8_t tracked;    // made since the ledger started
  Shape shape;
  Text readAs;             // how the bytes are decoded, found with shape
  uint8_t ascii;           // every byte below 0x80 (never for UTF-16), found with shape
  uint32_t shapeLength;    // length word when shape was found
  uint32_t shapeEncoding;  // encoding when shape was found
  uint32_t characters;     // character count, valid with shape
  StringRecord *next;      // free list link
};
constexpr uint8_t kBigClass = 0xFF;

inline StringRecord *Record(REALstring s) {
  return reinterpret_cast<StringRecord *>(s);
}

// Raw allocation: a record with room for capacity bytes, one reference, no text (length 0).
// Never fails (the fault injection lives in the entries).
StringRecord *Allocate(uint32_t capacity, uint32_t encoding);
REALstring MakeString(std::string_view bytes, uint32_t encoding);

Text TextKind(uint32_t encoding);
inline uint32_t UnitSize(uint32_t encoding) {
  return TextKind(encoding) == Text::Utf16 ? 2 : 1;
}

// The scan: shape and character count, kept on the record.
void Analyse(StringRecord *r);
inline StringRecord *Analysed(REALstring s) {
  StringRecord *r = Record(s);
  if (r->shape == Shape::Unknown || r->shapeLength != r->pub.length || r->shapeEncoding != r->encoding)
    Analyse(r);
  return r;
}
// Records a shape already known from where the text came from (a slice or a join of analysed
// strings), so the hot path does not scan what it has just copied.
inline void SetShape(StringRecord *r, Shape shape, Text readAs, bool ascii, uint32_t characters) {
  r->shape = shape;
  r->readAs = readAs;
  r->ascii = ascii;
  r->characters = characters;
  r->shapeLength = r->pub.length;
  r->shapeEncoding = r->encoding;
}
// A shape known from how the string was made, so no scan is needed.
inline void SetShape(StringRecord *r, Text readAs, Shape shape, bool ascii, uint32_t characters) {
  r->readAs = readAs;
  r->shape = shape;
  r->ascii = ascii;
  r->characters = characters;
  r->shapeLength = r->pub.length;
  r->shapeEncoding = r->encoding;
}
inline const unsigned char *TextBytes(REALstring s) {
  return s->buffer + 1;
}

// Byte offset of character index (0-based) within the string; clamps to the end. Fixed-width
// text is a multiplication, inline; variable-width text is walked.
uint32_t OffsetOfVariable(StringRecord *r, uint32_t index);
inline uint32_t OffsetOfCharacter(StringRecord *r, uint32_t index) {
  uint32_t unit = r->readAs == Text::Utf16 ? 2 : 1;
  if (index >= r->characters) return r->pub.length & ~(unit - 1);
  if (r->shape == Shape::Fixed) return index * unit;
  return OffsetOfVariable(r, index);
}

// memcpy for the few bytes most host strings hold, without a library call.
inline void CopyBytes(unsigned char *to, const unsigned char *from, size_t n) {
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}
// Character index of a byte offset that starts a character.
uint32_t CharacterAtOffset(StringRecord *r, uint32_t offset);

// Code point at a byte offset, and the offset after it.
char32_t DecodeAt(const StringRecord *r, uint32_t offset, uint32_t *nextOffset);

void AppendUtf8(std::string &out, char32_t c);
void AppendUtf16(std::string &out, char32_t c);  // native order, as bytes

// Ledger hooks.
void OnCreate(StringRecord *r);
bool LedgerKeepsDead();

}  // namespace host::detail

#endif
