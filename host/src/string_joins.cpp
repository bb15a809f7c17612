// Joins (RuntimeAddString): a short join of read text of one width each into a small block,
// in front of the general join, which plans each side's writing, may write on in the left
// side's block, and derives the join's shape where it follows from the sides'.
#include <cstring>

#include "host/detail/facilities.h"
#include "host/detail/short_paths.h"
#include "host/detail/text_functions.h"
#include "host/detail/utf.h"

namespace host::detail {

constexpr char kAddName[] = "RuntimeAddString";

// ---- The short join

// Text of one width written `at` bytes into a join of the given width: copied, or ASCII
// widened to UTF-16 units; the byte after it. Short sides go in whole words, read from the
// start of the side's text and written within the small block being filled (WordFits); the
// bytes past the join's end are never read as text.
HOST_FAST_INLINE static unsigned char *CopySide(unsigned char *out, uint32_t at, const StringRecord *r) {
  uint32_t n = r->pub.length;
  CopyText(out, at, r->pub.buffer + 1, n);
  return out + n;
}
HOST_FAST_INLINE static unsigned char *PutSide(unsigned char *out, uint32_t at, const StringRecord *r,
                                               uint32_t width, uint32_t joinWidth) {
  if (width == joinWidth) return CopySide(out, at, r);
  const unsigned char *in = r->pub.buffer + 1;
  uint32_t n = r->pub.length;
  if (n <= 8 && WordFits(at)) {
    Widen8(out, in);
    return out + 2 * n;
  }
  return WidenAscii(out, in, n);
}

// A UTF-16 join of sides of the widths given (2 on one side at least), na and nb bytes long:
// straight into a small block, or in front of b's text held once with room kept before it
// (PrependFor), as the ASCII join below does; null where the general join must look. One
// writer for each pairing of widths, so that a join runs straight through its own: one writer
// for all of them took four or five jumps a join to test the widths again on the way.
template <uint32_t kWidthA, uint32_t kWidthB>
HOST_FAST_INLINE static REALstring JoinUnits(StringRecord *ra, StringRecord *rb, uint32_t na, uint32_t nb) {
  const uint32_t sizeA = kWidthA == 2 ? na : 2 * na, n = sizeA + (kWidthB == 2 ? nb : 2 * nb);
  if (n > kSmallCapacity) {
    // Written exactly, since the bytes after a's are b's text.
    if (kWidthB != 2 || sizeA > kWordBytes) return nullptr;
    StringRecord *r = PrependFor(rb, sizeA);
    if (!r) return nullptr;
    unsigned char *text = r->pub.buffer;
    const unsigned char *in = ra->pub.buffer + 1;
    if (kWidthA == 2) {
      CopyFew(text + 1, in, na);
    } else if (na == 1) {  // a digit
      uint16_t unit = in[0];
      std::memcpy(text + 1, &unit, 2);
    } else {
      WidenAscii(text + 1, in, na);
    }
    FinishBefore(r, text, n, kREALEncodingUTF16, kUtf16Form, CharactersOf(n, 2));
    return &r->pub;
  }
  StringRecord *r = TakeSmallFor();
  if (!r) return nullptr;
  unsigned char *text = SmallBuffer(r);
  PutSide(PutSide(text + 1, 0, ra, kWidthA, 2), sizeA, rb, kWidthB, 2);
  Finish(r, text, n, kREALEncodingUTF16, kUtf16Form, CharactersOf(n, 2));
  CountHit(ShortPath::kJoinUtf16);
  return &r->pub;
}

// A join with one side empty: a copy of the other, as it stands.
HOST_FAST_INLINE static REALstring JoinCopy(bool noA, bool noB, REALstring a, REALstring b) {
  if (noA == noB) return nullptr;
  const StringRecord *side = Record(noA ? b : a);
  if (!ShapeCurrent(side)) return nullptr;
  REALstring copy = PieceShort(side, 0, side->pub.length);
  if (copy) CountHit(ShortPath::kJoinCopy);
  return copy;
}

// The join of two short texts whose shape is current and of one width each (ASCII, or UTF-16
// of whole units without surrogates), straight into a small block with the shape it has: the
// tag, bytes and shape the general join gives them, without its planning. Null when the
// general join must look.
HOST_FAST_INLINE static REALstring JoinShort(REALstring a, REALstring b) {
  // Two sides are most joins: both lengths tested at once, so that they take no jump here.
  if (!a || !b || ((a->length == 0) | (b->length == 0))) [[unlikely]]
    return JoinCopy(!a || a->length == 0, !b || b->length == 0, a, b);
  StringRecord *ra = Record(a), *rb = Record(b);
  if (!ShapeCurrent(ra) || !ShapeCurrent(rb)) return nullptr;
  uint32_t wa = Width(ra), wb = Width(rb), na = a->length, nb = b->length;
  if (wa == 0 || wb == 0) return nullptr;
  if ((wa & wb) == 1) {  // ASCII beside ASCII, the joins that build numbers and masks
    uint32_t n = na + nb;
    // ASCII text's form follows from its tag alone: the join takes the form of the side
    // whose tag it takes.
    const StringRecord *tagged = JoinTagSide(ra, true, rb, true);
    const uint32_t target = tagged->encoding, form = tagged->form;
    if (n > kSmallCapacity) {
      // A few bytes in front of a longer text held once with room kept before it: written
      // there (digits grouped from the right), the rest left to the general join.
      if (na > kWordBytes) return nullptr;
      StringRecord *r = PrependFor(rb, na);
      if (!r) return nullptr;
      unsigned char *text = r->pub.buffer;
      CopyFew(text + 1, ra->pub.buffer + 1, na);
      FinishBefore(r, text, n, target, form, n);
      return &r->pub;
    }
    StringRecord *r = TakeSmallFor();
    if (!r) return nullptr;
    unsigned char *text = SmallBuffer(r);
    CopySide(CopySide(text + 1, 0, ra), na, rb);
    Finish(r, text, n, target, form, n);
    CountHit(ShortPath::kJoinAscii);
    return &r->pub;
  }
  // UTF-16 beside UTF-16 or ASCII (never tagged UTF-16, so the join is UTF-16): ASCII widens.
  if (wa == 2) return wb == 2 ? JoinUnits<2, 2>(ra, rb, na, nb) : JoinUnits<2, 1>(ra, rb, na, nb);
  return JoinUnits<1, 2>(ra, rb, na, nb);
}

// ---- The general join

// Transcoding is rare beside copying, and kept out of line so that the copies stay short.
[[gnu::noinline]] static uint32_t TranscodedSize(const StringRecord *r, uint32_t target) {
  uint32_t n = 0;
  for (uint32_t at = 0, end = TextEnd(r); at < end;) {
    char32_t c = DecodeAt(r, at, &at);
    n += target == kREALEncodingUTF16 ? Utf16Length(c) : Utf8Length(c);
  }
  return n;
}
[[gnu::noinline]] static unsigned char *WriteTranscoded(unsigned char *out, const StringRecord *r,
                                                        uint32_t target) {
  for (uint32_t at = 0, end = TextEnd(r); at < end;) {
    char32_t c = DecodeAt(r, at, &at);
    out += target == kREALEncodingUTF16 ? EncodeUtf16(c, out) : EncodeUtf8(c, out);
  }
  return out;
}

// How one side's text goes into a join of the given tag, and its size there: its bytes as
// they stand, ASCII widened to UTF-16 units, or decoded and written again (UTF-16 for a
// UTF-16 join, else UTF-8).
enum class Write : uint8_t { kCopy, kWiden, kTranscode };
struct Side {
  Write how;
  uint32_t size;
};
static inline Side Plan(const StringRecord *r, uint32_t target) {
  uint32_t n = r->pub.length;
  if (r->encoding == target) return {Write::kCopy, n};
  if (AsciiText(r)) return target == kREALEncodingUTF16 ? Side{Write::kWiden, 2 * n} : Side{Write::kCopy, n};
  // Single bytes beside single bytes (untagged, ASCII, or another byte encoding) stay bytes.
  if (ReadAs(r) == Text::kBytes8 && TagRank(target) <= 1) return {Write::kCopy, n};
  return {Write::kTranscode, TranscodedSize(r, target)};
}

// Writes the side at out; the byte after it.
static inline unsigned char *WriteSide(unsigned char *out, const StringRecord *r, Write how,
                                       uint32_t target) {
  const unsigned char *in = r->pub.buffer + 1;
  uint32_t n = r->pub.length;
  if (how == Write::kCopy) {
    CopyBytes(out, in, n);
    return out + n;
  }
  if (how == Write::kWiden) return WidenAscii(out, in, n);
  return WriteTranscoded(out, r, target);
}

// A UTF-16 join with surrogates on a side: its characters are the sides' unless a ends in a
// high surrogate and b begins with a low one, copied as they stand. Rare, so out of line.
[[gnu::noinline]] static void DeriveSurrogateShape(StringRecord *r, const StringRecord *a, Side sa,
                                                   const StringRecord *b, Side sb) {
  if (sa.how == Write::kTranscode || sb.how == Write::kTranscode) return;
  if (sa.how == Write::kCopy && sb.how == Write::kCopy) {
    uint16_t last, first;
    std::memcpy(&last, a->pub.buffer + 1 + a->pub.length - 2, 2);
    std::memcpy(&first, b->pub.buffer + 1, 2);
    if (last >= 0xD800 && last <= 0xDBFF && first >= 0xDC00 && first <= 0xDFFF) return;
  }
  SetShape(r, Shape::kVariable, Text::kUtf16, false, a->characters + b->characters);
}

// The join's shape, where it follows from the two sides as a scan would find it: ASCII beside
// ASCII; in a UTF-16 join, sides of whole units (no odd byte count putting the other out of
// step): fixed-width on both sides, or copied and widened ones that do not end and begin in
// the two halves of one surrogate pair; UTF-8 beside UTF-8 when b does not begin with a
// continuation byte that could complete a sequence a leaves open.
static inline void DeriveShape(StringRecord *r, const StringRecord *a, Side sa, const StringRecord *b,
                               Side sb) {
  uint32_t target = r->encoding;
  uint32_t n = r->pub.length;
  if (AsciiText(a) && AsciiText(b)) {  // never a UTF-16 join: ASCII text is never tagged UTF-16
    SetShape(r, Shape::kFixed, target == kREALEncodingUTF8 ? Text::kUtf8 : Text::kBytes8, true, n);
  } else if (target == kREALEncodingUTF16) {
    if ((sa.size | sb.size) & 1) return;
    if (ShapeOf(a) == Shape::kFixed && ShapeOf(b) == Shape::kFixed) {
      SetShape(r, Shape::kFixed, Text::kUtf16, false, n / 2);
    } else {
      DeriveSurrogateShape(r, a, sa, b, sb);
    }
  } else if (target == kREALEncodingUTF8) {
    auto utf8 = [](const StringRecord *x) { return AsciiText(x) || x->encoding == kREALEncodingUTF8; };
    if (utf8(a) && utf8(b) && (b->pub.buffer[1] & 0xC0) != 0x80)
      SetShape(r, Shape::kVariable, Text::kUtf8, false, a->characters + b->characters);
  }
}

// Room for a join: a string held once is likely being built up, so a large one gets spare
// room and later joins extend it in place (the size classes below 64 KiB have it already).
static uint32_t Room(const StringRecord *a, uint32_t n) {
  return n >= 16384 && a->refs == 1 ? n + n / 2 : n;
}

// A join that puts a shorter text in front of a longer one held once is likely one step of
// building from the right (digits, groups): the new string's text goes at the end of a block
// of twice its size, so that the next such joins write into the room before it (Prepend) and
// the building costs what its bytes do. Texts shorter than kTextRoom stay where the short
// paths expect them (invariant 4).
static bool BuildsInFront(const StringRecord *b, Side sa, Side sb, uint32_t n) {
  return sb.how == Write::kCopy && b->refs == 1 && b->pub.length >= kExtendFrom && sa.size < sb.size &&
         n >= kTextRoom;
}

// The one join, inline in Concatenate: sides read, the tag chosen, each side planned, then
// written after a's text in a's own block (Extend), before b's text in b's (Prepend), or
// into a new one.
HOST_FAST_INLINE static REALstring Join(REALstring a, REALstring b) {
  if (!a || a->length == 0) {
    if (!b) return MakeString({}, a ? Record(a)->encoding : kREALEncodingNone);
    return Slice(b, 0, b->length);
  }
  if (!b || b->length == 0) return Slice(a, 0, a->length);
  StringRecord *ra = Analysed(a);
  StringRecord *rb = Analysed(b);
  uint32_t target = JoinTagSide(ra, AsciiText(ra), rb, AsciiText(rb))->encoding;
  Side sa = Plan(ra, target), sb = Plan(rb, target);
  uint32_t n = sa.size + sb.size;
  // a's text may stay where it is and b's follow it in a's block, or b's stay and a's go
  // before it in b's.
  StringRecord *r = sa.how == Write::kCopy ? Extend(ra, n, target) : nullptr;
  if (r) {
    WriteSide(r->pub.buffer + 1 + sa.size, rb, sb.how, target);
  } else if (BuildsInFront(rb, sa, sb, n)) {
    r = Prepend(rb, sa.size, target);
    if (!r) {
      r = Allocate(2 * n, target);
      r->pub.buffer += r->capacity - n;  // the text ends where the block does
      r->flags |= kShared;               // its buffer is not where a fresh block's is
      WriteSide(r->pub.buffer + 1 + sa.size, rb, sb.how, target);
    }
    WriteSide(r->pub.buffer + 1, ra, sa.how, target);
  } else {
    r = Allocate(Room(ra, n), target);
    WriteSide(WriteSide(r->pub.buffer + 1, ra, sa.how, target), rb, sb.how, target);
  }
  SetLength(r, n);
  DeriveShape(r, ra, sa, rb, sb);
  return &r->pub;
}

[[gnu::noinline]] REALstring Concatenate(REALstring a, REALstring b) {
  return Join(a, b);
}

HOST_FAST_INLINE static REALstring Add(REALstring a, REALstring b) {
  if (!AllowAllocation()) return nullptr;
  if (REALstring joined = JoinShort(a, b)) return joined;
  return Concatenate(a, b);
}
REALstring EntryAddString(REALstring a, REALstring b) {
  return LoggedEntry<kAddName, Add>(a, b);
}

}  // namespace host::detail
