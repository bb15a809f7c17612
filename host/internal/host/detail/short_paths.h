// The short paths: what every one of them relies on, the terms they are written in, and the
// pieces they share. Each entry tries its short path first and falls back to its general code,
// which answers the same; a short path answers null (or declines) where it cannot.
//
// Invariants of a StringRecord (string_record.h):
//  1. buffer[0] is the low byte of the length and buffer[length + 1] is 0: SetLength and
//     Finish write the three together.
//  2. shapeKey equals the length word and tag read as one number (ShapeKeyOf) exactly while
//     characters and form describe the text; changing either of the two makes it stale.
//  3. Width 1: every byte below 0x80 under a byte tag (never UTF-16). Width 2: UTF-16 of whole
//     units without surrogates. Then the character count is length / width.
//  4. Every text starts right after a record in a block of at least the smallest size: kTextRoom
//     bytes after its length byte are always inside the block, whatever the text's length.
//  5. A block on the smallest list is its own block with one user, its buffer right after the
//     record, flags 0 (or kTracked alone, while the ledger runs) and no shape: taking one sets
//     the reference alone (TakeSmallFor), and Finish the rest.
//  6. flags == 0: a live string of the smallest class in no rare state, whose locks and
//     unlocks are the inline ones.
//  7. A donor's shape is never current (Extend sets kNoShape), so no path that asks for a
//     current shape reads a donor's length byte.
//
// Glossary:
//  read        a string whose shape is current (invariant 2): scanned once (Analyse), or
//              written by a path that knew its shape (Finish), and neither retagged nor
//              resized since. The short paths take read strings only.
//  shape       fixed (every character one code unit) or variable, with the character count.
//  form        one word of four bytes: the shape, how the bytes decode (Text), whether all
//              are ASCII, and the width (FormWord; FormShape, FormText, FormAscii, FormWidth).
//  width       bytes per character of text a short path copies or widens as it stands: 1, 2
//              (invariant 3), or 0 for any other text, which the short paths leave alone.
//  tag         the encoding a string carries (kREALEncoding...); JoinTagSide says a join's.
//  held once   one reference (refs == 1): no one else can read its bytes, so a join may go on
//              writing in its block (Extend).
//  donor       a string whose block went on to a longer string: its text bytes stay, its length
//              byte and NUL are the longer one's; its next host operation gives it a block of
//              its own again (Own).
//  small block a block of the smallest size class: kSmallCapacity bytes of text.
//  whole word  kWordBytes bytes read or written at once past a short text's end, where
//              WordFits says they stay within the block.
//  hit         a short path that answered (CountHit), as the test facilities count them.
#ifndef HOST_DETAIL_SHORT_PATHS_H
#define HOST_DETAIL_SHORT_PATHS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/detail/facilities.h"
#include "host/detail/fast_inline.h"
#include "host/detail/string_record.h"

// The runtime's own: its units reach these directly, not through the dynamic linker.
#pragma GCC visibility push(hidden)

namespace host::detail {

// ---- Writing a string's fields

// The length word and the encoding in one store, as ShapeCurrent loads them: a load that
// spans two narrower stores still in flight waits for both.
inline void StoreKeyWord(StringRecord *r, uint64_t key) {
  std::memcpy(reinterpret_cast<unsigned char *>(r) + kKeyOffset, &key, sizeof key);
}

// The forms of fixed-width text the short paths make.
constexpr uint32_t kAsciiForm = FormWord(Shape::kFixed, Text::kBytes8, true, 1);
constexpr uint32_t kAsciiUtf8Form = FormWord(Shape::kFixed, Text::kUtf8, true, 1);
constexpr uint32_t kUtf16Form = FormWord(Shape::kFixed, Text::kUtf16, false, 2);

// Characters in n bytes of text of width 1 or 2: a shift, where a division by a width not
// known at compile time would cost a divide instruction (some 25 cycles).
constexpr uint32_t CharactersOf(uint32_t n, uint32_t width) {
  return n >> (width - 1);
}

// A string just written, of n bytes in that encoding and of a form the writer knows: its
// length, then its shape, for a text that ends where one in place ends, NUL and all (a join
// written in front of a string's text); Finish below for any other.
// text is r's buffer, passed where the caller has it: read back, it would wait for the text
// stores before it, which may alias it as far as the compiler knows.
HOST_FAST_INLINE void FinishBefore(StringRecord *r, unsigned char *text, uint32_t n, uint32_t encoding,
                                   uint32_t form, uint32_t characters) {
  uint64_t key = ShapeKeyFor(n, encoding);
  StoreKeyWord(r, key);
  text[0] = static_cast<unsigned char>(n & 0xFF);
  // The count and the form in one store, made of integers: the compiler would otherwise
  // pair them in a vector register, in four instructions.
  static_assert(offsetof(StringRecord, form) == offsetof(StringRecord, characters) + sizeof(uint32_t));
  uint64_t counted =
      kLittleEndian ? (characters | uint64_t{form} << 32) : (uint64_t{characters} << 32 | form);
  std::memcpy(reinterpret_cast<unsigned char *>(r) + offsetof(StringRecord, characters), &counted,
              sizeof counted);
  r->shapeKey = key;  // the cursor is for variable-width text alone
}
HOST_FAST_INLINE void Finish(StringRecord *r, unsigned char *text, uint32_t n, uint32_t encoding,
                             uint32_t form, uint32_t characters) {
  text[n + 1] = 0;
  FinishBefore(r, text, n, encoding, form, characters);
}
inline void Finish(StringRecord *r, uint32_t n, uint32_t encoding, uint32_t form, uint32_t characters) {
  Finish(r, r->pub.buffer, n, encoding, form, characters);
}

// A new tag. ASCII text reads the same under every byte encoding: its shape holds.
inline void SetEncodingOf(StringRecord *r, uint32_t encoding) {
  if (Is(r, kDonor)) [[unlikely]]
    return RestoreAndSetEncoding(r, encoding);
  // A UTF-16 tag (every platform string a plug-in takes) first, by a compare with a constant
  // and no jump taken: the key of its shape need not be loaded.
  if (encoding == kREALEncodingUTF16 || !ShapeCurrent(r) || Width(r) != 1) [[likely]] {
    r->encoding = encoding;
    return;
  }
  uint64_t key = ShapeKeyFor(r->pub.length, encoding);
  StoreKeyWord(r, key);
  r->form = encoding == kREALEncodingUTF8 ? kAsciiUtf8Form : kAsciiForm;
  r->shapeKey = key;
  CountHit(ShortPath::kRetagAscii);
}

// ---- The tag of a join

// UTF-16 over UTF-8 over untagged (and other byte tags) over ASCII.
constexpr int TagRank(uint32_t encoding) {
  switch (encoding) {
    case kREALEncodingUTF16:
      return 3;
    case kREALEncodingUTF8:
      return 2;
    case kREALEncodingASCII:
      return 0;
    default:
      return 1;
  }
}
// The side whose tag a join of a and b carries: a side of pure ASCII text fits any tag and
// does not decide; otherwise the higher rank, a's on a tie. The short join, whose sides are
// both ASCII, passes true twice and keeps the rank alone.
HOST_FAST_INLINE const StringRecord *JoinTagSide(const StringRecord *a, bool asciiA, const StringRecord *b,
                                                 bool asciiB) {
  if (asciiA != asciiB) return asciiA ? b : a;
  return a->encoding == b->encoding || TagRank(a->encoding) >= TagRank(b->encoding) ? a : b;
}

// ---- Copies of a few bytes

// Bytes after a string's length byte that lie within its block, whatever the string
// (invariant 4).
constexpr uint32_t kTextRoom = kSmallCapacity + 1;
// The short paths copy short texts in words of this many bytes, reading and writing past
// their ends: one pair of moves in place of a loop or a call of memcpy.
constexpr uint32_t kWordBytes = 16;
// Whether a whole word at byte `at` after a length byte stays within the block: true for the
// text being read (its block is at least the smallest) and for the small block being written.
constexpr bool WordFits(uint32_t at) {
  return at + kWordBytes <= kTextRoom;
}

// 8 ASCII bytes widened to 8 UTF-16 units in native order, 16 bytes at once: one unpack and
// one store in place of eight of each.
inline void Widen8(unsigned char *to, const unsigned char *from) {
#if defined(__SSE2__)
  __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(from));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
#else
  uint16_t units[8];
  for (int i = 0; i < 8; ++i) units[i] = from[i];
  std::memcpy(to, units, sizeof units);
#endif
}
// n ASCII bytes widened to UTF-16 units in native order; the byte after them.
inline unsigned char *WidenAscii(unsigned char *to, const unsigned char *from, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    uint16_t unit = from[i];
    std::memcpy(to + 2 * i, &unit, 2);
  }
  return to + 2 * n;
}

// memcpy for the few bytes most host strings hold, without a library call: words that
// overlap where the count is not a multiple of theirs.
inline void Copy16(unsigned char *to, const unsigned char *from) {
  static_assert(kWordBytes == 16);
  uint64_t head, tail;
  std::memcpy(&head, from, 8);
  std::memcpy(&tail, from + 8, 8);
  std::memcpy(to, &head, 8);
  std::memcpy(to + 8, &tail, 8);
}
// The first and the last sizeof(T) bytes of n, sizeof(T) <= n <= 2 * sizeof(T): two words that
// overlap where n is not twice their size.
template <class T>
inline void CopyEnds(unsigned char *to, const unsigned char *from, size_t n) {
  T head, tail;
  std::memcpy(&head, from, sizeof head);
  std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
}
// n at most 64, which the short paths know: no library call on any path, so that they keep
// no registers across one.
inline void CopyShort(unsigned char *to, const unsigned char *from, size_t n) {
  if (n > 16) {
    Copy16(to, from);
    if (n > 32) Copy16(to + 16, from + 16);
    if (n > 48) Copy16(to + 32, from + 32);
    Copy16(to + n - 16, from + n - 16);
  } else if (n >= 8) {
    CopyEnds<uint64_t>(to, from, n);
  } else if (n >= 4) {
    CopyEnds<uint32_t>(to, from, n);
  } else if (n >= 2) {
    CopyEnds<uint16_t>(to, from, n);
  } else if (n == 1) {
    to[0] = from[0];
  }
}
// n at most 16, copied exactly, the shortest first: a digit, a separator, a unit of UTF-16.
inline void CopyFew(unsigned char *to, const unsigned char *from, size_t n) {
  if (n <= 2) {
    if (n == 2) {
      CopyEnds<uint16_t>(to, from, 2);
    } else if (n == 1) {
      to[0] = from[0];
    }
  } else if (n < 4) {
    CopyEnds<uint16_t>(to, from, n);
  } else if (n < 8) {
    CopyEnds<uint32_t>(to, from, n);
  } else {
    CopyEnds<uint64_t>(to, from, n);
  }
}
// A short text of n bytes copied from the start of one text to `offset` bytes into another,
// or from `offset` bytes into one to the start of another: one whole word where it fits (the
// bytes past n are never read as text), else CopyShort.
inline void CopyText(unsigned char *to, uint32_t offset, const unsigned char *from, uint32_t n) {
  if (n <= kWordBytes && WordFits(offset)) [[likely]] {  // most host strings: laid out with no jump taken
    Copy16(to, from);
  } else {
    CopyShort(to, from, n);
  }
}
// Zeros in n bytes, n at most 64, in the same words.
inline void CopyBytes(unsigned char *to, const unsigned char *from, size_t n) {
  if (n > 64) {
    std::memcpy(to, from, n);
  } else {
    CopyShort(to, from, n);
  }
}

// ---- Pieces

// A piece of text of one width, [from, from + n) in bytes, in a block off the smallest list
// without a call on the way; null where the general slice must (text of width 0, a long
// piece, an empty list). The caller has found r's shape current (a form or count read before
// that would be read from no text at all).
HOST_FAST_INLINE REALstring PieceShort(const StringRecord *r, uint32_t from, uint32_t n) {
  // Read before the piece is written, which the compiler cannot tell apart from r.
  const uint32_t form = r->form, encoding = r->encoding, width = FormWidth(form);
  const unsigned char *in = r->pub.buffer + 1 + from;
  if (width == 0 || n > kSmallCapacity) return nullptr;
  StringRecord *piece = TakeSmallFor();
  if (!piece) return nullptr;
  unsigned char *text = SmallBuffer(piece);
  CopyText(text + 1, from, in, n);  // the word read from `from` of r stays in r's block
  Finish(piece, text, n, encoding, form, CharactersOf(n, width));  // the same form as its source
  return &piece->pub;
}

// A new string holding bytes [from, to) of s, tagged like s: the general piece.
REALstring Slice(REALstring s, uint32_t from, uint32_t to);

}  // namespace host::detail

#pragma GCC visibility pop

#endif
