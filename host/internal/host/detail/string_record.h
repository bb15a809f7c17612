// The host's own record behind a REALstring, and what the entries share about it: its
// allocation, the lending of its block to a longer string, and how its bytes read.
#ifndef HOST_DETAIL_STRING_RECORD_H
#define HOST_DETAIL_STRING_RECORD_H

#include <cstdint>
#include <cstring>
#include <string_view>

#include "host_interface.h"

namespace host::detail {

// How a string's characters map onto its bytes, found by one scan and kept until the length
// or the encoding changes. Fixed: every character is one code unit (ASCII, Latin-1 bytes,
// UTF-16 without surrogates), so a character index is a multiplication.
enum class Shape : uint8_t { kUnknown, kFixed, kVariable };

// How a string's bytes are read: single bytes (ASCII, Latin-1), UTF-8, or UTF-16.
enum class Text : uint8_t { kBytes8, kUtf8, kUtf16 };

// A character index and the byte offset where that character starts.
struct Position {
  uint32_t index;
  uint32_t offset;
};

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
  union {
    StringRecord *next;  // free list link, while the block is free
    // While live: the character a position lookup met last, valid with shape, so that a walk
    // over variable-width text character by character goes on from there, not from the start.
    Position cursor;
  };
  // Joins that extend a string held once write into its block instead of copying it: the new
  // string takes the block over and the old one becomes a donor, whose text bytes stay as
  // they were but whose length byte (and the NUL after its text) now belong to the new
  // string. Every host operation on a live donor first gives it a block of its own again, so
  // the one difference a plug-in can see is byte 0 (or the byte after the text) of a donor
  // read straight from its buffer before its next host call.
  StringRecord *block;  // the record whose inline area holds this text (itself, at first)
  uint32_t users;       // this header if it is a live string, plus texts in its block but other headers
  uint8_t donor;        // the block has gone on to a longer string
  uint8_t shared;       // block or header in other hands at some time: freed the long way
  uint8_t pureBlock;    // storage only, not a string (a donor's own copy)
};
constexpr uint8_t kBigClass = 0xFF;

inline StringRecord *Record(REALstring s) {
  return reinterpret_cast<StringRecord *>(s);
}

// The length word, the length byte and the NUL after the text, which always change together.
inline void SetLength(StringRecord *r, uint32_t n) {
  unsigned char *text = r->pub.buffer;  // read once: the byte stores below may alias it
  r->pub.length = n;
  text[0] = static_cast<unsigned char>(n & 0xFF);
  text[n + 1] = 0;
}

// ---- Allocation (string_blocks.cpp)

// Size-class free lists (blocks of 128 bytes to 64 KiB) and the counts the ledger reads.
constexpr int kClasses = 10;
constexpr int kKeepPerClass = 512;
constexpr size_t kSmallBlock = 128;
extern StringRecord *gFree[kClasses];
extern int gFreeCount[kClasses];
extern long gLive;
extern bool gLedgerOn;

// A block fresh off a list as a live string: one reference, no text, owning its block.
inline void Initialise(StringRecord *r, uint32_t encoding) {
  r->pub.hostWord0 = 0;
  r->pub.buffer = reinterpret_cast<unsigned char *>(r + 1);
  r->pub.hostWord2 = 0;
  r->pub.length = 0;
  r->pub.buffer[0] = 0;
  r->pub.buffer[1] = 0;
  r->refs = 1;
  r->encoding = encoding;
  r->dead = 0;
  r->tracked = 0;
  r->shape = Shape::kUnknown;
  r->readAs = Text::kBytes8;
  r->cursor = {0, 0};
  r->block = r;
  r->users = 1;
  r->donor = 0;
  r->shared = 0;
  r->pureBlock = 0;
}

// A block of at least capacity bytes of text, its class and capacity set; nothing else.
StringRecord *TakeBlock(uint32_t capacity);
// A block back to its free list, or to malloc.
void GiveBack(StringRecord *r);

// A record with room for capacity bytes, one reference, no text (length 0). Never fails (the
// fault injection lives in the entries). Texts of the smallest class (most of them: digits,
// separators, short names) come off its list inline; the rest out of line.
StringRecord *AllocateSlow(uint32_t capacity, uint32_t encoding);
void FreeSlow(StringRecord *r);
inline StringRecord *Allocate(uint32_t capacity, uint32_t encoding) {
  constexpr uint32_t kSmallCapacity = static_cast<uint32_t>(kSmallBlock - sizeof(StringRecord) - 2);
  StringRecord *r = gFree[0];
  if (capacity > kSmallCapacity || r == nullptr || gLedgerOn) return AllocateSlow(capacity, encoding);
  gFree[0] = r->next;
  --gFreeCount[0];
  r->capacity = kSmallCapacity;
  r->sizeClass = 0;
  Initialise(r, encoding);
  ++gLive;
  return r;
}
REALstring MakeString(std::string_view bytes, uint32_t encoding);

// ---- Lending of blocks (string_lending.cpp)

void ReleaseShared(StringRecord *r);
void Restore(StringRecord *r);  // a donor's text back into a block of its own
inline StringRecord *Own(StringRecord *r) {
  if (r->donor) [[unlikely]]
    Restore(r);
  return r;
}
// A record whose last reference is gone.
inline void Release(StringRecord *r) {
  if (r->shared) [[unlikely]]
    return ReleaseShared(r);
  if (r->sizeClass == 0 && !gLedgerOn && gFreeCount[0] < kKeepPerClass) {
    --gLive;
    r->next = gFree[0];
    gFree[0] = r;
    ++gFreeCount[0];
    return;
  }
  FreeSlow(r);
}

// A join that may continue a's text in a's block: a new string (one reference, no length set
// yet) whose buffer is a's, or null when a is held more than once (its other holder may read
// its bytes at any time), a donor already, short, or its block too small.
constexpr uint32_t kExtendFrom = 32;  // shorter texts copy faster than a shared block is given back
inline StringRecord *Extend(StringRecord *a, uint32_t total, uint32_t encoding) {
  StringRecord *b = a->block;
  if (a->pub.length < kExtendFrom || a->refs != 1 || a->donor || total > b->capacity) return nullptr;
  StringRecord *h = Allocate(0, encoding);
  h->block = b;
  h->pub.buffer = a->pub.buffer;
  h->shared = 1;
  ++b->users;
  a->donor = 1;
  a->shared = 1;
  return h;
}

// ---- Ledger (string_ledger.cpp)

void OnCreate(StringRecord *r);
void KeepDead(StringRecord *r);  // a freed record set aside while the ledger runs
void CountDeadUse();             // a lock or unlock of a string already freed

// UnlockString, inline for the entries.
inline void UnlockRecord(REALstring s) {
  if (!s) return;
  StringRecord *r = Record(s);
  if (r->dead) [[unlikely]] {
    CountDeadUse();
    return;
  }
  if (--r->refs == 0) {
    Release(r);
  } else {
    Own(r);
  }
}

// ---- How the bytes read (string_text.cpp)

Text TextKind(uint32_t encoding);

// The scan: shape and character count, kept on the record.
void Analyse(StringRecord *r);
inline StringRecord *Analysed(REALstring s) {
  StringRecord *r = Own(Record(s));
  if (r->shape == Shape::kUnknown || r->shapeLength != r->pub.length || r->shapeEncoding != r->encoding)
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
  r->cursor = {0, 0};
}
// A string whose fixed-width shape is current and whose text is its own: its bytes can be
// copied or widened as they stand.
inline bool PlainFixed(const StringRecord *r) {
  return r->shape == Shape::kFixed && !r->donor && r->shapeLength == r->pub.length &&
         r->shapeEncoding == r->encoding;
}
// The end of the text that decodes: UTF-16 ignores an odd last byte.
inline uint32_t TextEnd(const StringRecord *r) {
  return r->readAs == Text::kUtf16 ? (r->pub.length & ~1u) : r->pub.length;
}

// Byte offset of character index (0-based) within an analysed string; clamps to the end.
// Fixed-width text is a multiplication, inline; variable-width text is walked from the
// cursor when it lies before the index, so reading a text in order costs one pass.
uint32_t OffsetOfVariable(StringRecord *r, uint32_t index);
inline uint32_t OffsetOfCharacter(StringRecord *r, uint32_t index) {
  uint32_t unit = r->readAs == Text::kUtf16 ? 2 : 1;
  if (index >= r->characters) return r->pub.length & ~(unit - 1);
  if (r->shape == Shape::kFixed) return index * unit;
  return OffsetOfVariable(r, index);
}

// Code point at a byte offset, and the offset after it.
char32_t DecodeAt(const StringRecord *r, uint32_t offset, uint32_t *nextOffset);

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
  } else if (n >= 2) {
    uint16_t head, tail;
    std::memcpy(&head, from, 2);
    std::memcpy(&tail, from + n - 2, 2);
    std::memcpy(to, &head, 2);
    std::memcpy(to + n - 2, &tail, 2);
  } else if (n == 1) {
    to[0] = from[0];
  }
}

}  // namespace host::detail

#endif
