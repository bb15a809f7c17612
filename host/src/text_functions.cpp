// String entries and the text functions of the host language: positions from 1, counted in
// characters; comparisons and searches ignore ASCII case, as the language's own do.
#include "host/detail/text_functions.h"

#include <host/ascii.h>
#include <host/strings.h>

#include <cstring>
#include <string>

#include "host/detail/facilities.h"
#include "host/detail/global_functions.h"
#include "host/detail/string_record.h"
#include "host/detail/utf.h"

namespace host::detail {

// A new string holding bytes [from, to) of s, tagged like s. A piece of fixed-width text that
// is ASCII or UTF-16 has the same shape as its source, so it is not scanned again; other
// pieces are read afresh (untagged bytes may read otherwise alone than in their source).
static REALstring Slice(REALstring s, uint32_t from, uint32_t to) {
  const StringRecord *r = Own(Record(s));
  uint32_t n = to - from;
  StringRecord *piece = AllocateUnset(n, r->encoding);
  CopyBytes(piece->pub.buffer + 1, s->buffer + 1 + from, n);
  if (ShapeCurrent(r) && Width(r) != 0) {
    Finish(piece, n, r->encoding, r->form, n / Width(r));
  } else {
    SetLength(piece, n);
  }
  return &piece->pub;
}

// The same for a short piece of text of one width, [from, from + n) in bytes, in a block off
// the smallest list without a call on the way; null where Slice must. The caller has found
// r's shape current (a form or count read before that would be read from no text at all).
[[gnu::always_inline]] static inline REALstring PieceShort(const StringRecord *r, uint32_t from, uint32_t n) {
  // Read before the piece is written, which the compiler cannot tell apart from r.
  const uint32_t form = r->form, encoding = r->encoding, width = form >> 24;
  const unsigned char *in = r->pub.buffer + 1 + from;
  if (width == 0 || n > kSmallCapacity) return nullptr;
  StringRecord *piece = TakeSmallFor();
  if (!piece) return nullptr;
  unsigned char *text = SmallBuffer(piece);
  if (n <= 16 && from + 16 <= kTextRoom) {
    Copy16(text + 1, in);
  } else {
    CopyShort(text + 1, in, n);
  }
  Finish(piece, text, n, encoding, form, n >> (width - 1));  // the same form as its source
  return &piece->pub;
}

// Text a plug-in hands over with its bytes is read as it is copied: the shape of short ASCII
// text is known at once. Bytes written into the buffer later are not the plug-in's to write
// (only a string made without bytes is), so the shape stays true.
constexpr uint32_t kShapeOnBuildUpTo = 64;

constexpr char kBuildName[] = "REALBuildString";
constexpr char kLockName[] = "REALLockString";
constexpr char kUnlockName[] = "REALUnlockString";
constexpr char kSetEncodingName[] = "REALSetStringEncoding";
constexpr char kCompareName[] = "RuntimeStringCompare";
constexpr char kAddName[] = "RuntimeAddString";

// r: a block off the smallest list, or null for one of the size the text needs. The block is
// taken here, not by the caller, so that the caller's call of this is its last.
[[gnu::noinline]] static REALstring BuildInto(StringRecord *r, const char *bytes, uint32_t n) {
  if (!r) r = AllocateSlow(n, kREALEncodingNone);
  unsigned char *text = r->pub.buffer + 1;
  if (!bytes) {  // no bytes: room for n of them, zeroed, for the caller to fill in
    std::memset(text, 0, n);
    SetLength(r, n);
    return &r->pub;
  }
  CopyBytes(text, reinterpret_cast<const unsigned char *>(bytes), n);
  SetLength(r, n);
  if (n <= kShapeOnBuildUpTo) {
    unsigned char high = 0;
    for (uint32_t i = 0; i < n; ++i) high |= text[i];
    if (high < 0x80) Finish(r, n, kREALEncodingNone, kAsciiForm, n);
  }
  return &r->pub;
}

[[gnu::always_inline]] static inline REALstring Build(const char *bytes, int32_t count) {
  if (!AllowAllocation()) return nullptr;
  uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0;
  StringRecord *r = n <= kSmallCapacity ? TakeSmall(kREALEncodingNone) : nullptr;
  if (r && !bytes) {  // room for n bytes, zeroed, for the caller to fill in
    ZeroShort(SmallBuffer(r) + 1, n);
    SetLength(r, n);
    CountHit(ShortPath::kBuildBlank);
    return &r->pub;
  }
  // The one- and two-character strings a plug-in builds to compare and join with.
  if (r && bytes && n <= 2 && n > 0) {
    unsigned char *buffer = SmallBuffer(r);
    unsigned char first = static_cast<unsigned char>(bytes[0]),
                  last = static_cast<unsigned char>(bytes[n - 1]);
    buffer[1] = first;
    buffer[n] = last;
    if ((first | last) < 0x80) {
      Finish(r, buffer, n, kREALEncodingNone, kAsciiForm, n);
    } else {
      SetLength(r, n);
    }
    CountHit(ShortPath::kBuildShort);
    return &r->pub;
  }
  return BuildInto(r, bytes, n);
}

REALstring EntryBuildString(const char *bytes, int32_t count) {
  if (gCallLogOn) [[unlikely]]
    return Logged<kBuildName, Build>(bytes, count);
  return Build(bytes, count);
}

void EntryLockString(REALstring s) {
  if (gCallLogOn) [[unlikely]]
    return Logged<kLockName, LockRecord>(s);
  LockRecord(s);
}

void EntryUnlockString(REALstring s) {
  if (gCallLogOn) [[unlikely]]
    return Logged<kUnlockName, UnlockRecord>(s);
  UnlockRecord(s);
}

[[gnu::always_inline]] static inline void SetStringEncoding(REALstring s, uint32_t encoding) {
  if (s) SetEncodingOf(Record(s), encoding);
}
void EntrySetStringEncoding(REALstring s, uint32_t encoding) {
  if (gCallLogOn) [[unlikely]]
    return Logged<kSetEncodingName, SetStringEncoding>(s, encoding);
  SetStringEncoding(s, encoding);
}

// ASCII beside ASCII: bytes folded, no decoding.
static int32_t CompareAscii(const StringRecord *a, const StringRecord *b) {
  const unsigned char *pa = a->pub.buffer + 1, *pb = b->pub.buffer + 1;
  uint32_t na = a->pub.length, nb = b->pub.length;
  for (uint32_t i = 0, n = na < nb ? na : nb; i < n; ++i) {
    char32_t ca = FoldAsciiCase(pa[i]), cb = FoldAsciiCase(pb[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return na == nb ? 0 : na < nb ? -1 : 1;
}

[[gnu::noinline]] static int32_t CompareAny(REALstring a, REALstring b) {
  StringRecord *ra = a ? Analysed(a) : nullptr;
  StringRecord *rb = b ? Analysed(b) : nullptr;
  uint32_t ea = ra ? TextEnd(ra) : 0, eb = rb ? TextEnd(rb) : 0;
  uint32_t ia = 0, ib = 0;
  while (ia < ea && ib < eb) {
    char32_t ca = FoldAsciiCase(DecodeAt(ra, ia, &ia));
    char32_t cb = FoldAsciiCase(DecodeAt(rb, ib, &ib));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (ia < ea) return 1;
  if (ib < eb) return -1;
  return 0;
}

// Two characters of ASCII, the comparison a mask compiler makes of each character: folded
// and compared here; anything else read and compared in full.
// One byte below 0x80 is that ASCII character under every tag but UTF-16 (where it is an odd
// byte, no character), whether or not the string was read: no shape is needed for it.
[[gnu::always_inline]] static inline int32_t Compare(REALstring a, REALstring b) {
  if (a && b) {
    const StringRecord *ra = Record(a), *rb = Record(b);
    if (a->length == 1 && b->length == 1) {
      const unsigned char x = a->buffer[1], y = b->buffer[1];
      if ((x | y) < 0x80 && ra->encoding != kREALEncodingUTF16 && rb->encoding != kREALEncodingUTF16) {
        char32_t ca = FoldAsciiCase(x), cb = FoldAsciiCase(y);
        CountHit(ShortPath::kCompareOne);
        return ca == cb ? 0 : ca < cb ? -1 : 1;
      }
    } else if (ShapeCurrent(ra) && ShapeCurrent(rb) && Width(ra) == 1 && Width(rb) == 1) {
      CountHit(ShortPath::kCompareAscii);
      return CompareAscii(ra, rb);
    }
  }
  return CompareAny(a, b);
}
int32_t CompareStrings(REALstring a, REALstring b) {
  return Compare(a, b);
}

int32_t EntryCompareString(REALstring a, REALstring b) {
  if (gCallLogOn) [[unlikely]]
    return Logged<kCompareName, Compare>(a, b);
  return Compare(a, b);
}

// ---- Joins

// Which tag a join carries: UTF-16 over UTF-8 over untagged over ASCII; a side of pure ASCII
// text fits any of them and does not decide.
static int Rank(uint32_t encoding) {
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

static inline uint32_t JoinEncoding(const StringRecord *a, const StringRecord *b) {
  if (a->encoding == b->encoding || (AsciiText(b) && !AsciiText(a))) return a->encoding;
  if (AsciiText(a) && !AsciiText(b)) return b->encoding;
  return Rank(a->encoding) >= Rank(b->encoding) ? a->encoding : b->encoding;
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
  if (ReadAs(r) == Text::kBytes8 && Rank(target) <= 1) return {Write::kCopy, n};
  return {Write::kTranscode, TranscodedSize(r, target)};
}

// Writes the side at out; the byte after it. ASCII widens to UTF-16 units in native order.
static inline unsigned char *WriteSide(unsigned char *out, const StringRecord *r, Write how,
                                       uint32_t target) {
  const unsigned char *in = r->pub.buffer + 1;
  uint32_t n = r->pub.length;
  if (how == Write::kCopy) {
    CopyBytes(out, in, n);
    return out + n;
  }
  if (how == Write::kWiden) {
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t unit = in[i];
      std::memcpy(out + 2 * i, &unit, 2);
    }
    return out + 2 * n;
  }
  return WriteTranscoded(out, r, target);
}

// The join's shape, where it follows from the two sides as a scan would find it: ASCII beside
// ASCII; in a UTF-16 join, sides of whole units (no odd byte count putting the other out of
// step): fixed-width on both sides, or copied and widened ones that do not end and begin in
// the two halves of one surrogate pair; UTF-8 beside UTF-8 when b does not begin with a
// continuation byte that could complete a sequence a leaves open.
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

// Text of one width written at out in a join of the given width: copied, or ASCII widened
// to UTF-16 units in native order; at is out's place in the text. The byte after it. Short
// sides go in whole 16-byte words: a word read from any text stays within its block
// (kTextRoom), and one written stays within the small block being filled while it ends by
// kTextRoom; the bytes past the join's end are never read as text.
static inline unsigned char *CopySide(unsigned char *out, uint32_t at, const StringRecord *r) {
  const unsigned char *in = r->pub.buffer + 1;
  uint32_t n = r->pub.length;
  if (n <= 16 && at + 16 <= kTextRoom) {
    Copy16(out, in);
  } else {
    CopyShort(out, in, n);
  }
  return out + n;
}
static inline unsigned char *PutSide(unsigned char *out, uint32_t at, const StringRecord *r,
                                     uint32_t joinWidth) {
  if (Width(r) == joinWidth) return CopySide(out, at, r);
  const unsigned char *in = r->pub.buffer + 1;
  uint32_t n = r->pub.length;
  const bool wordFits = at + 16 <= kTextRoom;
  if (n <= 8 && wordFits) {
    Widen8(out, in);
    return out + 2 * n;
  }
  for (uint32_t i = 0; i < n; ++i) {
    uint16_t unit = in[i];
    std::memcpy(out + 2 * i, &unit, 2);
  }
  return out + 2 * n;
}

// The join of two short texts whose shape is current and of one width each (ASCII, or UTF-16
// of whole units without surrogates), straight into a small block with the shape it has: the
// tag, bytes and shape the general join gives them, without its planning. Null when the
// general join must look.
[[gnu::always_inline]] static inline REALstring JoinShort(REALstring a, REALstring b) {
  bool noA = !a || a->length == 0, noB = !b || b->length == 0;
  if (noA || noB) {  // a copy of the other side, as it stands
    if (noA == noB) return nullptr;
    const StringRecord *side = Record(noA ? b : a);
    if (!ShapeCurrent(side)) return nullptr;
    REALstring copy = PieceShort(side, 0, side->pub.length);
    if (copy) CountHit(ShortPath::kJoinCopy);
    return copy;
  }
  StringRecord *ra = Record(a), *rb = Record(b);
  if (!ShapeCurrent(ra) || !ShapeCurrent(rb)) return nullptr;
  uint32_t wa = Width(ra), wb = Width(rb), na = a->length, nb = b->length;
  if (wa == 1 && wb == 1) {  // ASCII beside ASCII, the joins that build numbers and masks
    uint32_t n = na + nb;
    if (n > kSmallCapacity) return nullptr;
    // The tag and form of the side whose tag the join takes: ASCII text's form follows from
    // its tag alone.
    const StringRecord *tagged =
        ra->encoding == rb->encoding || Rank(ra->encoding) >= Rank(rb->encoding) ? ra : rb;
    const uint32_t target = tagged->encoding, form = tagged->form;
    StringRecord *r = TakeSmallFor();
    if (!r) return nullptr;
    unsigned char *text = SmallBuffer(r);
    CopySide(CopySide(text + 1, 0, ra), na, rb);
    Finish(r, text, n, target, form, n);
    CountHit(ShortPath::kJoinAscii);
    return &r->pub;
  }
  if (wa == 0 || wb == 0) return nullptr;
  uint32_t n = (wa == 2 ? na : 2 * na) + (wb == 2 ? nb : 2 * nb);  // the ASCII side widens
  if (n > kSmallCapacity) return nullptr;
  StringRecord *r = TakeSmallFor();
  if (!r) return nullptr;
  unsigned char *text = SmallBuffer(r);
  PutSide(PutSide(text + 1, 0, ra, 2), wa == 2 ? na : 2 * na, rb, 2);
  Finish(r, text, n, kREALEncodingUTF16, kUtf16Form, n >> 1);
  CountHit(ShortPath::kJoinUtf16);
  return &r->pub;
}

// The one join, inline in the entry: a plug-in building text joins short strings all the time.
[[gnu::always_inline]] static inline REALstring Join(REALstring a, REALstring b) {
  if (!a || a->length == 0) {
    if (!b) return MakeString({}, a ? Record(a)->encoding : kREALEncodingNone);
    return Slice(b, 0, b->length);
  }
  if (!b || b->length == 0) return Slice(a, 0, a->length);
  StringRecord *ra = Analysed(a);
  StringRecord *rb = Analysed(b);
  uint32_t target = JoinEncoding(ra, rb);
  Side sa = Plan(ra, target), sb = Plan(rb, target);
  uint32_t n = sa.size + sb.size;
  // a's text may stay where it is and b's follow it in a's block.
  StringRecord *r = sa.how == Write::kCopy ? Extend(ra, n, target) : nullptr;
  unsigned char *out;
  if (r) {
    out = r->pub.buffer + 1 + sa.size;
  } else {
    r = Allocate(Room(ra, n), target);
    out = WriteSide(r->pub.buffer + 1, ra, sa.how, target);
  }
  WriteSide(out, rb, sb.how, target);
  SetLength(r, n);
  DeriveShape(r, ra, sa, rb, sb);
  return &r->pub;
}

[[gnu::noinline]] REALstring Concatenate(REALstring a, REALstring b) {
  return Join(a, b);
}

[[gnu::always_inline]] static inline REALstring Add(REALstring a, REALstring b) {
  if (!AllowAllocation()) return nullptr;
  if (REALstring joined = JoinShort(a, b)) return joined;
  return Concatenate(a, b);
}
REALstring EntryAddString(REALstring a, REALstring b) {
  if (gCallLogOn) [[unlikely]]
    return Logged<kAddName, Add>(a, b);
  return Add(a, b);
}

// ---- The host language's functions

[[gnu::always_inline]] static inline int32_t Len(REALstring s) {
  return s ? static_cast<int32_t>(Analysed(s)->characters) : 0;
}
int32_t FunctionLen(REALstring s) {
  if (gCallLogOn) [[unlikely]]
    return Logged<kLenDeclaration, Len>(s);
  return Len(s);
}

// Mid of any text: the characters walked or counted to, then a slice.
[[gnu::noinline]] static REALstring MidOf(REALstring source, uint32_t first, int32_t length) {
  StringRecord *r = Analysed(source);
  uint32_t from = OffsetOfCharacter(r, first);
  uint32_t to;
  if (length < 0 || uint64_t{first} + uint32_t(length) >= r->characters) {
    to = TextEnd(r);
  } else if (ShapeOf(r) == Shape::kFixed) {
    to = from + static_cast<uint32_t>(length) * (ReadAs(r) == Text::kUtf16 ? 2 : 1);
  } else {
    to = from;
    for (int32_t i = 0; i < length; ++i) DecodeAt(r, to, &to);
  }
  return Slice(source, from, to);
}

[[gnu::always_inline]] static inline REALstring Mid(REALstring source, int32_t start, int32_t length) {
  if (!AllowAllocation()) return nullptr;
  if (!source) return MakeString({}, kREALEncodingNone);
  StringRecord *r = Record(source);
  uint32_t first = start > 1 ? static_cast<uint32_t>(start - 1) : 0;
  // One character of fixed-width text, the piece a plug-in walks a string by: one or two
  // bytes, moved as one unit (the byte after a text's last is its NUL, so two can be read).
  if (length == 1 && ShapeCurrent(r) && first < r->characters) {
    const uint32_t form = r->form, encoding = r->encoding, width = form >> 24;
    const unsigned char *in = source->buffer + 1 + first * width;
    if (width != 0) {
      if (StringRecord *piece = TakeSmallFor()) {
        unsigned char *text = SmallBuffer(piece);
        std::memcpy(text + 1, in, 2);
        Finish(piece, text, width, encoding, form, 1);
        CountHit(ShortPath::kMidOne);
        return &piece->pub;
      }
    }
  }
  // A run inside fixed-width ASCII or UTF-16 text: offsets by multiplication, the piece's
  // shape that of its source.
  if (ShapeCurrent(r) && length >= 0 && uint64_t{first} + uint32_t(length) <= r->characters) {
    uint32_t unit = Width(r);
    if (REALstring piece = PieceShort(r, first * unit, static_cast<uint32_t>(length) * unit)) {
      CountHit(ShortPath::kMidRun);
      return piece;
    }
  }
  return MidOf(source, first, length);
}
REALstring FunctionMid(REALstring source, int32_t start, int32_t length) {
  if (gCallLogOn) [[unlikely]]
    return Logged<kMidDeclaration, Mid>(source, start, length);
  return Mid(source, start, length);
}

[[gnu::noinline]] static REALstring RightOf(REALstring s, uint32_t keep) {
  StringRecord *r = Analysed(s);
  uint32_t first = keep >= r->characters ? 0 : r->characters - keep;
  return Slice(s, OffsetOfCharacter(r, first), TextEnd(r));
}

[[gnu::always_inline]] static inline REALstring Right(REALstring s, int32_t count) {
  if (!AllowAllocation()) return nullptr;
  if (!s) return MakeString({}, kREALEncodingNone);
  StringRecord *r = Record(s);
  uint32_t keep = count > 0 ? static_cast<uint32_t>(count) : 0;
  if (ShapeCurrent(r) && Width(r) != 0) {  // the last characters of text of one width
    uint32_t n = keep < r->characters ? keep * Width(r) : r->pub.length;
    if (REALstring piece = PieceShort(r, r->pub.length - n, n)) {
      CountHit(ShortPath::kRight);
      return piece;
    }
  }
  return RightOf(s, keep);
}
REALstring FunctionRight(REALstring s, int32_t count) {
  if (gCallLogOn) [[unlikely]]
    return Logged<kRightDeclaration, Right>(s, count);
  return Right(s, count);
}

// The code unit at byte i: one byte, or a UTF-16 unit.
static inline char32_t UnitAt(const unsigned char *p, uint32_t i, uint32_t unit) {
  if (unit == 1) return p[i];
  uint16_t u;
  std::memcpy(&u, p + i, 2);
  return u;
}

// Whether find's units, ASCII case folded, stand at byte offset `at` of s.
static bool MatchesAt(const StringRecord *s, uint32_t at, const StringRecord *find, uint32_t unit) {
  const unsigned char *hay = s->pub.buffer + 1 + at;
  const unsigned char *needle = find->pub.buffer + 1;
  for (uint32_t i = 0, n = TextEnd(find); i < n; i += unit)
    if (FoldAsciiCase(UnitAt(hay, i, unit)) != FoldAsciiCase(UnitAt(needle, i, unit))) return false;
  return true;
}

[[gnu::noinline]] static int32_t InStrAny(int32_t start, REALstring s, REALstring find) {
  uint32_t from = start > 1 ? static_cast<uint32_t>(start - 1) : 0;
  uint32_t characters = s ? Analysed(s)->characters : 0;
  if (from > characters) return 0;
  if (!find || Analysed(find)->characters == 0) return static_cast<int32_t>(from + 1);
  if (!s) return 0;
  StringRecord *rs = Record(s);
  StringRecord *rf = Record(find);
  uint32_t hayEnd = TextEnd(rs), needleLength = TextEnd(rf);
  bool utf16 = ReadAs(rs) == Text::kUtf16;
  // Fixed-width text beside text of the same units: a match starts at any unit. Variable-width
  // text (UTF-8) and ASCII to find: a match starts at a character, walked one by one.
  if (ShapeOf(rs) == Shape::kFixed && utf16 == (ReadAs(rf) == Text::kUtf16) &&
      (ReadAs(rs) == ReadAs(rf) || AsciiText(rs) || AsciiText(rf))) {
    uint32_t unit = utf16 ? 2 : 1;
    for (uint32_t at = from * unit; at + needleLength <= hayEnd; at += unit)
      if (MatchesAt(rs, at, rf, unit)) return static_cast<int32_t>(at / unit + 1);
    return 0;
  }
  if (ReadAs(rs) == Text::kUtf8 && AsciiText(rf)) {
    uint32_t at = OffsetOfCharacter(rs, from);
    for (uint32_t index = from; at + needleLength <= hayEnd; ++index) {
      if (MatchesAt(rs, at, rf, 1)) return static_cast<int32_t>(index + 1);
      DecodeAt(rs, at, &at);
    }
    return 0;
  }
  std::u32string hay = ToCodePoints(s), needle = ToCodePoints(find);
  for (auto &c : hay) c = FoldAsciiCase(c);
  for (auto &c : needle) c = FoldAsciiCase(c);
  size_t at = hay.find(needle, from);
  return at == std::u32string::npos ? 0 : static_cast<int32_t>(at + 1);
}

// One ASCII character looked for in ASCII text, the search a plug-in makes of a digit or a
// sign: a byte, folded, against each byte from the start; anything else read in full.
[[gnu::always_inline]] static inline int32_t InStr(int32_t start, REALstring s, REALstring find) {
  if (s && find && find->length == 1) {
    const StringRecord *rs = Record(s), *rf = Record(find);
    if (ShapeCurrent(rs) && ShapeCurrent(rf) && Width(rs) == 1 && Width(rf) == 1) {
      uint32_t from = start > 1 ? static_cast<uint32_t>(start - 1) : 0;
      const unsigned char *hay = s->buffer + 1;
      const char32_t wanted = FoldAsciiCase(find->buffer[1]);
      for (uint32_t i = from, n = s->length; i < n; ++i) {
        if (FoldAsciiCase(hay[i]) == wanted) {
          CountHit(ShortPath::kInStrOne);
          return static_cast<int32_t>(i + 1);
        }
      }
      CountHit(ShortPath::kInStrOne);
      return 0;
    }
  }
  return InStrAny(start, s, find);
}

int32_t FunctionInStr(int32_t start, REALstring s, REALstring find) {
  if (gCallLogOn) [[unlikely]]
    return Logged<kInStrDeclaration, InStr>(start, s, find);
  return InStr(start, s, find);
}

}  // namespace host::detail
