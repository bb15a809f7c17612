// The host's own record behind a REALstring, and what the entries share about it: its
// allocation, the lending of its block to a longer string, and how its bytes read. Its
// invariants and the terms used of it ("read", "form", "donor", ...) are listed at the top of
// short_paths.h, with the pieces the short paths share.
#ifndef HOST_DETAIL_STRING_RECORD_H
#define HOST_DETAIL_STRING_RECORD_H

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/detail/facilities.h"
#include "host/detail/fast_inline.h"
#include "host_interface.h"

// The runtime's own: its units reach these directly, not through the dynamic linker.
#pragma GCC visibility push(hidden)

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
  uint32_t encoding;     // right after pub.length: the two read as one key (ShapeKeyOf)
  int32_t refs;
  // The key (length word, encoding) the shape was found under, kNoShape when none is known:
  // one compare tells whether the shape is current. A donor's is always kNoShape.
  uint64_t shapeKey;
  uint32_t characters;  // character count, valid with shape
  // How the text reads, found with its shape, in one word so that it is set and copied at
  // once (FormWord): the shape, how the bytes are decoded, whether every byte is below 0x80
  // (never for UTF-16), and the width: 1 for fixed-width ASCII in a byte encoding, 2 for
  // fixed-width UTF-16 of whole units, 0 for other text. The short paths copy and widen text
  // of a width as it stands.
  uint32_t form;
  union {
    StringRecord *next;  // free list link, while the block is free
    // While live: the character a position lookup met last, valid with shape, so that a walk
    // over variable-width text character by character goes on from there, not from the start.
    Position cursor;
  };
  // The size class (bits 24 to 31; kBigClass: malloc'd on its own) and the rare states below:
  // zero for a live string of the smallest class in no rare state, the one the short paths take.
  uint32_t flags;
  uint32_t capacity;  // bytes of text that fit after the length byte
  // Joins that extend a string held once write into its block instead of copying it: the new
  // string takes the block over and the old one becomes a donor, whose text bytes stay as
  // they were but whose length byte (and the NUL after its text) now belong to the new
  // string. Every host operation on a live donor first gives it a block of its own again, so
  // the one difference a plug-in can see is byte 0 (or the byte after the text) of a donor
  // read straight from its buffer before its next host call.
  StringRecord *block;  // the record whose inline area holds this text (itself, at first)
  uint32_t users;       // this header if it is a live string, plus texts in its block but other headers
};
constexpr uint8_t kBigClass = 0xFF;
constexpr uint64_t kNoShape = ~uint64_t{0};  // a length word of 2^32 - 1 is never a string's
enum : uint32_t {
  kDead = 1,        // freed while the ledger keeps dead records aside
  kDonor = 2,       // the block has gone on to a longer string
  kShared = 4,      // block or header in other hands at some time: freed the long way
  kTracked = 8,     // made since the ledger started
  kPureBlock = 16,  // storage only, not a string (a donor's own copy)
  // Made a header over another's block by a join (Extend, Prepend): such a record is never
  // its own block again, nor anyone else's, so its one user is itself.
  kHeader = 32
};
constexpr int kClassShift = 24;

inline StringRecord *Record(REALstring s) {
  return reinterpret_cast<StringRecord *>(s);
}
inline uint8_t SizeClass(const StringRecord *r) {
  return static_cast<uint8_t>(r->flags >> kClassShift);
}
inline uint32_t ClassFlags(uint8_t sizeClass) {
  return uint32_t{sizeClass} << kClassShift;
}
inline bool Is(const StringRecord *r, uint32_t state) {
  return (r->flags & state) != 0;
}

static_assert(offsetof(StringRecord, form) == offsetof(StringRecord, characters) + sizeof(uint32_t));
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// The length word and the encoding as one number, as shapeKey holds them.
static_assert(offsetof(StringRecord, encoding) ==
              offsetof(StringRecord, pub) + offsetof(REALstringStruct, length) + sizeof(uint32_t));
constexpr size_t kKeyOffset = offsetof(StringRecord, pub) + offsetof(REALstringStruct, length);
inline uint64_t ShapeKeyOf(const StringRecord *r) {
  uint64_t key;
  std::memcpy(&key, reinterpret_cast<const unsigned char *>(r) + kKeyOffset, sizeof key);
  return key;
}
inline bool ShapeCurrent(const StringRecord *r) {
  return r->shapeKey == ShapeKeyOf(r);
}
// The same key from the two numbers, for a string just written: loading the word back would
// wait for the two stores that made it.
inline uint64_t ShapeKeyFor(uint32_t length, uint32_t encoding) {
  return kLittleEndian ? (uint64_t{length} | uint64_t{encoding} << 32) : (uint64_t{length} << 32 | encoding);
}

// The length word, the length byte and the NUL after the text, which always change together.
inline void SetLength(StringRecord *r, uint32_t n) {
  unsigned char *text = r->pub.buffer;  // read once: the byte stores below may alias it
  r->pub.length = n;
  text[0] = static_cast<unsigned char>(n & 0xFF);
  text[n + 1] = 0;
}

// ---- Allocation (string_blocks.cpp)

// Size-class free lists (blocks of 128 bytes to 64 KiB) and the counts the ledger reads. A
// block on a list is ready to be a string: its own block, one user, its buffer after the
// record, its class in flags and nothing else; so taking one sets only what differs.
constexpr int kKeepPerClass = 512;
constexpr size_t kSmallBlock = 128;
constexpr uint32_t kSmallCapacity = static_cast<uint32_t>(kSmallBlock - sizeof(StringRecord) - 2);
// Each thread's free lists are tThread.lists (facilities.h). A thread is listed on its first
// block made or freed the long way, which its first string always is.
void ListThread();             // the calling thread's lists, listed
void SetKeepLimit(int limit);  // for every thread's lists, and those listed later
long SmallBlocksOnLists();     // on every thread's smallest list; exact while the others are quiet
// Live strings plus the blocks on the smallest lists: the short paths move a block between
// the two and leave this alone. LiveStringCount is it less SmallBlocksOnLists; every
// other change of either is counted here.
extern std::atomic<long> gLiveOrSmallFree;
extern std::atomic<bool> gLedgerOn;

// A block of at least capacity bytes of text, ready as the lists keep them (see above).
StringRecord *TakeBlock(uint32_t capacity);
// A block back to its free list, or to malloc.
void GiveBack(StringRecord *r);
// A block of the smallest class from malloc, ready as the lists keep them.
StringRecord *NewSmallBlock();

// A live string of one reference off a block with room for capacity bytes: its encoding set,
// no shape, no length set yet. Never fails (the fault injection lives in the entries). Texts
// of the smallest class (most of them: digits, separators, short names) come off its list
// inline; the rest, and every string while the ledger runs, out of line.
StringRecord *AllocateSlow(uint32_t capacity, uint32_t encoding);
// The buffer of a block off the smallest list, known without a load: such a block (and a live
// string in no rare state) holds its own text, right after its record.
inline unsigned char *SmallBuffer(StringRecord *r) {
  return reinterpret_cast<unsigned char *>(r + 1);
}
// A block of the smallest class off its list as a live string of one reference, for a caller
// that gives it its length, tag and shape at once with Finish, on every path: it sets the
// reference alone. Null when the list is empty, for paths that have a general way to go, so
// that they call nothing on the way.
HOST_FAST_INLINE StringRecord *TakeSmallFor() {
  FreeLists &lists = tThread.lists;
  StringRecord *r = lists.heads[0];
  if (r == nullptr) [[unlikely]]
    return nullptr;
  lists.heads[0] = r->next;
  ++lists.room[0];
  r->refs = 1;
  return r;
}
// The same with its encoding set and no shape, no length set yet.
HOST_FAST_INLINE StringRecord *TakeSmall(uint32_t encoding) {
  StringRecord *r = TakeSmallFor();
  if (r == nullptr) [[unlikely]]
    return nullptr;
  r->encoding = encoding;
  r->shapeKey = kNoShape;
  return r;
}
HOST_FAST_INLINE StringRecord *AllocateUnset(uint32_t capacity, uint32_t encoding) {
  if (capacity <= kSmallCapacity)
    if (StringRecord *r = TakeSmall(encoding)) return r;
  return AllocateSlow(capacity, encoding);
}
// The same with no text (length 0).
inline StringRecord *Allocate(uint32_t capacity, uint32_t encoding) {
  StringRecord *r = AllocateUnset(capacity, encoding);
  r->pub.length = 0;
  r->pub.buffer[0] = 0;
  r->pub.buffer[1] = 0;
  return r;
}
void FreeSlow(StringRecord *r);
// FreeSlow for a string of the smallest class whose list was found full by taking a place
// on it: the place given back first.
void FreeSlowOverFull(StringRecord *r);
REALstring MakeString(std::string_view bytes, uint32_t encoding);

// ---- Lending of blocks (string_lending.cpp)

void ReleaseShared(StringRecord *r);
void Restore(StringRecord *r);  // a donor's text back into a block of its own
inline StringRecord *Own(StringRecord *r) {
  if (Is(r, kDonor)) [[unlikely]]
    Restore(r);
  return r;
}

// Where a block's text area starts. A string's buffer lies there, or further on where room
// was kept before its text for joins that put text in front of it (Prepend).
inline unsigned char *BlockText(StringRecord *block) {
  return reinterpret_cast<unsigned char *>(block + 1);
}

// A join that may continue a's text in a's block: a new string (one reference, no length set
// yet) whose buffer is a's, or null when a is held more than once (its other holder may read
// its bytes at any time), a donor already, short, or its block too small.
constexpr uint32_t kExtendFrom = 32;  // shorter texts copy faster than a shared block is given back
inline StringRecord *Extend(StringRecord *a, uint32_t total, uint32_t encoding) {
  StringRecord *b = a->block;
  if (a->pub.length < kExtendFrom || a->refs != 1 || Is(a, kDonor) ||
      total > b->capacity - static_cast<uint32_t>(a->pub.buffer - BlockText(b)))
    return nullptr;
  StringRecord *h = Allocate(0, encoding);
  h->block = b;
  h->pub.buffer = a->pub.buffer;
  h->flags |= kShared | kHeader;
  ++b->users;
  a->flags |= kDonor | kShared;
  a->shapeKey = kNoShape;  // its length byte is the new string's now
  CountHit(ShortPath::kExtend);
  return h;
}

// The same in front: a join that writes `front` bytes into the room kept before b's text, so
// that they and b's text are the new string's. b becomes a donor (its length byte is a byte
// of the new text). PrependFor sets the new string's reference alone, for a caller that gives
// it its length, tag and shape at once (Finish); null when b is held more than once, a donor
// already, short, the room is too small, or (PrependFor) the smallest list is empty.
inline bool RoomBefore(const StringRecord *b, uint32_t front) {
  return b->pub.length >= kExtendFrom && b->refs == 1 && !Is(b, kDonor) &&
         static_cast<size_t>(b->pub.buffer - BlockText(b->block)) >= front;
}
HOST_FAST_INLINE StringRecord *TakeFront(StringRecord *b, StringRecord *h, uint32_t front) {
  StringRecord *block = b->block;
  h->block = block;
  h->pub.buffer = b->pub.buffer - front;
  h->flags |= kShared | kHeader;
  ++block->users;
  b->flags |= kDonor | kShared;
  b->shapeKey = kNoShape;
  CountHit(ShortPath::kPrepend);
  return h;
}
HOST_FAST_INLINE StringRecord *PrependFor(StringRecord *b, uint32_t front) {
  // Its callers have found b's shape current, so b is no donor (invariant 7), and long: the
  // join fills more than a small block with at most a whole word in front.
  if (b->refs != 1 || static_cast<size_t>(b->pub.buffer - BlockText(b->block)) < front) return nullptr;
  StringRecord *h = TakeSmallFor();
  return h != nullptr ? TakeFront(b, h, front) : nullptr;
}
inline StringRecord *Prepend(StringRecord *b, uint32_t front, uint32_t encoding) {
  return RoomBefore(b, front) ? TakeFront(b, Allocate(0, encoding), front) : nullptr;
}

// ---- Ledger (string_ledger.cpp)

void OnCreate(StringRecord *r);
// A freed record set aside while the ledger runs; a fresh tracked block takes its place on
// the smallest list.
void KeepDead(StringRecord *r);
void CountDeadUse();  // a lock or unlock of a string already freed

// Locks and unlocks of strings in a rare state or of a larger class: dead, donors, lent
// blocks, tracked by the ledger (string_lending.cpp).
void LockRare(StringRecord *r);
void UnlockRare(StringRecord *r);

// A header (kHeader, so of the smallest class, over another's block) given up for the last
// time while its block stays with another user: the donor each join in front (or after)
// leaves behind, so one per digit of an amount built from the right. Its block loses a user
// and it goes back as the smallest list keeps its blocks (invariant 5), none of the general
// release's steps on the way.
inline bool LoneHeader(const StringRecord *r) {
  return r->refs == 1 && r->block->users > 1;
}
HOST_FAST_INLINE void GiveBackHeader(StringRecord *r, FreeLists &lists) {
  --r->block->users;
  r->pub.buffer = SmallBuffer(r);
  r->block = r;
  r->flags = 0;
  r->next = lists.heads[0];
  lists.heads[0] = r;
  --lists.room[0];
  CountHit(ShortPath::kUnlockHeader);
}
// Inline, for a donor header (flags kDonor | kShared | kHeader): false where the list is full,
// or keeps nothing (a thread not listed yet, or the ledger running), or the header is not lone.
HOST_FAST_INLINE bool UnlockHeader(StringRecord *r) {
  FreeLists &lists = tThread.lists;
  if (!LoneHeader(r) || lists.room[0] <= 0) return false;
  GiveBackHeader(r, lists);
  return true;
}

// Whether a string is in a rare state, as every lock and unlock asks: on x86-64 one compare
// with memory, where the compiler loads the flags to keep them for the rare path, and tests
// them there, an instruction more.
HOST_FAST_INLINE bool InRareState(const StringRecord *r) {
#if defined(__x86_64__) && defined(__GNUC__)
  asm goto("cmpl $0, %0\n\tjne %l1" : : "m"(r->flags) : "cc" : rare);
  return false;
rare:
  return true;
#else
  return r->flags != 0;
#endif
}

// LockString and UnlockString, inline for the entries: a string of the smallest class in no
// rare state goes back to its list here, in a few instructions.
inline void LockRecord(REALstring s) {
  if (!s) return;
  StringRecord *r = Record(s);
  if (InRareState(r)) [[unlikely]]
    return LockRare(r);
  ++r->refs;
}
inline void UnlockRecord(REALstring s) {
  if (!s) return;
  StringRecord *r = Record(s);
  if (InRareState(r)) [[unlikely]] {
    if (r->flags == (kDonor | kShared | kHeader) && UnlockHeader(r)) return;
    return UnlockRare(r);
  }
  if (--r->refs != 0) return;
  FreeLists &lists = tThread.lists;
  if (--lists.room[0] < 0) [[unlikely]]
    return FreeSlowOverFull(r);
  r->next = lists.heads[0];
  lists.heads[0] = r;
}

// ---- How the bytes read (string_text.cpp)

Text TextKind(uint32_t encoding);

// The scan: shape and character count, kept on the record; a donor gets its own block first.
void Analyse(StringRecord *r);
inline StringRecord *Analysed(REALstring s) {
  StringRecord *r = Record(s);
  if (!ShapeCurrent(r)) [[unlikely]]
    Analyse(Own(r));
  return r;
}
// The form word: one byte each for the shape, the reading, ASCII or not, and the width (the
// glossary in short_paths.h). A copy of text of one width takes its source's form as it stands.
enum : int { kFormShapeShift = 0, kFormTextShift = 8, kFormAsciiShift = 16, kFormWidthShift = 24 };
constexpr uint32_t FormWord(Shape shape, Text readAs, bool ascii, uint32_t width) {
  return static_cast<uint32_t>(shape) << kFormShapeShift | static_cast<uint32_t>(readAs) << kFormTextShift |
         uint32_t{ascii} << kFormAsciiShift | width << kFormWidthShift;
}
constexpr Shape FormShape(uint32_t form) {
  return static_cast<Shape>((form >> kFormShapeShift) & 0xFF);
}
constexpr Text FormText(uint32_t form) {
  return static_cast<Text>((form >> kFormTextShift) & 0xFF);
}
constexpr bool FormAscii(uint32_t form) {
  return ((form >> kFormAsciiShift) & 0xFF) != 0;
}
constexpr uint32_t FormWidth(uint32_t form) {
  return form >> kFormWidthShift;
}
inline Shape ShapeOf(const StringRecord *r) {
  return FormShape(r->form);
}
inline Text ReadAs(const StringRecord *r) {
  return FormText(r->form);
}
inline bool AsciiText(const StringRecord *r) {
  return FormAscii(r->form);
}
inline uint32_t Width(const StringRecord *r) {
  return FormWidth(r->form);
}

inline void SetShape(StringRecord *r, Shape shape, Text readAs, bool ascii, uint32_t characters) {
  uint32_t width = 0;
  if (shape == Shape::kFixed) width = ascii ? 1 : readAs == Text::kUtf16 && (r->pub.length & 1) == 0 ? 2 : 0;
  r->form = FormWord(shape, readAs, ascii, width);
  r->characters = characters;
  r->shapeKey = ShapeKeyOf(r);
  r->cursor = {0, 0};
}
void RestoreAndSetEncoding(StringRecord *r, uint32_t encoding);  // SetEncodingOf of a donor (short_paths.h)
// Bytes per code unit of an analysed string: 2 for UTF-16, else 1.
inline uint32_t UnitBytes(const StringRecord *r) {
  return ReadAs(r) == Text::kUtf16 ? 2 : 1;
}
// The end of the text that decodes: UTF-16 ignores an odd last byte.
inline uint32_t TextEnd(const StringRecord *r) {
  return ReadAs(r) == Text::kUtf16 ? (r->pub.length & ~1u) : r->pub.length;
}

// Byte offset of character index (0-based) within an analysed string; clamps to the end.
// Fixed-width text is a multiplication, inline; variable-width text is walked from the
// cursor when it lies before the index, so reading a text in order costs one pass.
uint32_t OffsetOfVariable(StringRecord *r, uint32_t index);
inline uint32_t OffsetOfCharacter(StringRecord *r, uint32_t index) {
  uint32_t unit = UnitBytes(r);
  if (index >= r->characters) return r->pub.length & ~(unit - 1);
  if (ShapeOf(r) == Shape::kFixed) return index * unit;
  return OffsetOfVariable(r, index);
}

// Code point at a byte offset, and the offset after it.
char32_t DecodeAt(const StringRecord *r, uint32_t offset, uint32_t *nextOffset);

}  // namespace host::detail

#pragma GCC visibility pop

#endif
