// String entries and the text functions of the host language: positions from 1, counted in
// characters; comparisons and searches ignore ASCII case, as the language's own do.
#include "host/detail/text_functions.h"

#include <host/strings.h>

#include <cstring>
#include <string>

#include "host/detail/facilities.h"
#include "host/detail/string_record.h"

namespace host::detail {

static char32_t Fold(char32_t c) {
  return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

static uint32_t TextEnd(const StringRecord *r) {
  return r->readAs == Text::kUtf16 ? (r->pub.length & ~1u) : r->pub.length;
}

// A new string holding bytes [from, to) of s, tagged like s. A piece of fixed-width text that
// is ASCII or UTF-16 has the same shape as its source, so it is not scanned again.
static REALstring Slice(REALstring s, uint32_t from, uint32_t to) {
  Own(Record(s));
  REALstring piece = MakeString(
      std::string_view(reinterpret_cast<const char *>(s->buffer + 1 + from), to - from), Record(s)->encoding);
  const StringRecord *r = Record(s);
  if (r->shape == Shape::kFixed && r->shapeLength == s->length && r->shapeEncoding == r->encoding &&
      (r->ascii || r->readAs == Text::kUtf16)) {
    SetShape(Record(piece), Shape::kFixed, r->readAs, r->ascii,
             (to - from) / (r->readAs == Text::kUtf16 ? 2 : 1));
  }
  return piece;
}

REALstring EntryBuildString(const char *bytes, int32_t count) {
  LogCall("REALBuildString");
  if (!AllowAllocation()) return nullptr;
  uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0;
  if (bytes) return MakeString(std::string_view(bytes, n), kREALEncodingNone);
  // No bytes: room for n of them, zeroed, for the caller to fill in.
  StringRecord *r = Allocate(n, kREALEncodingNone);
  std::memset(r->pub.buffer, 0, size_t{n} + 2);
  r->pub.length = n;
  r->pub.buffer[0] = static_cast<unsigned char>(n & 0xFF);
  return &r->pub;
}

void EntryLockString(REALstring s) {
  LogCall("REALLockString");
  LockString(s);
}

void EntryUnlockString(REALstring s) {
  LogCall("REALUnlockString");
  UnlockRecord(s);
}

void EntrySetStringEncoding(REALstring s, uint32_t encoding) {
  LogCall("REALSetStringEncoding");
  SetEncoding(s, encoding);
}

int32_t CompareStrings(REALstring a, REALstring b) {
  StringRecord *ra = a ? Analysed(a) : nullptr;
  StringRecord *rb = b ? Analysed(b) : nullptr;
  uint32_t ea = ra ? TextEnd(ra) : 0, eb = rb ? TextEnd(rb) : 0;
  uint32_t ia = 0, ib = 0;
  while (ia < ea && ib < eb) {
    char32_t ca = Fold(DecodeAt(ra, ia, &ia));
    char32_t cb = Fold(DecodeAt(rb, ib, &ib));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (ia < ea) return 1;
  if (ib < eb) return -1;
  return 0;
}

int32_t EntryCompareString(REALstring a, REALstring b) {
  LogCall("RuntimeStringCompare");
  return CompareStrings(a, b);
}

// Which tag a concatenation carries: UTF-16 over UTF-8 over untagged over ASCII; a side of
// pure ASCII text fits any of them and does not decide.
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

static void AppendAs(std::string &out, REALstring s, uint32_t target) {
  StringRecord *r = Record(s);
  bool same = r->encoding == target || (r->ascii && target != kREALEncodingUTF16) ||
              (r->readAs != Text::kUtf16 && r->readAs != Text::kUtf8 && Rank(target) <= 1);
  if (same) {
    out.append(Bytes(s));
    return;
  }
  uint32_t end = TextEnd(r);
  for (uint32_t at = 0; at < end;) {
    char32_t c = DecodeAt(r, at, &at);
    if (target == kREALEncodingUTF16) {
      AppendUtf16(out, c);
    } else {
      AppendUtf8(out, c);
    }
  }
}

// Room for a join: a string held once is likely being built up, so a large one gets spare
// room and later joins extend it in place (the size classes below 64 KiB have it already).
static uint32_t Room(const StringRecord *a, uint32_t n) {
  return a->refs == 1 && n >= 16384 ? n + n / 2 : n;
}

REALstring Concatenate(REALstring a, REALstring b) {
  if (!a || a->length == 0) {
    if (!b) return MakeString({}, a ? Record(a)->encoding : kREALEncodingNone);
    return Slice(b, 0, b->length);
  }
  if (!b || b->length == 0) return Slice(a, 0, a->length);
  StringRecord *ra = Analysed(a);
  StringRecord *rb = Analysed(b);
  uint32_t target;
  if (ra->encoding == rb->encoding || (rb->ascii && !ra->ascii)) {
    target = ra->encoding;
  } else if (ra->ascii && !rb->ascii) {
    target = rb->encoding;
  } else {
    target = Rank(ra->encoding) >= Rank(rb->encoding) ? ra->encoding : rb->encoding;
  }
  bool direct = (ra->encoding == target || (ra->ascii && target != kREALEncodingUTF16)) &&
                (rb->encoding == target || (rb->ascii && target != kREALEncodingUTF16));
  if (direct) {
    uint32_t n = a->length + b->length;
    StringRecord *r = Extend(ra, n, target);
    if (!r) {
      r = Allocate(Room(ra, n), target);
      CopyBytes(r->pub.buffer + 1, a->buffer + 1, a->length);
    }
    CopyBytes(r->pub.buffer + 1 + a->length, b->buffer + 1, b->length);
    r->pub.length = n;
    r->pub.buffer[0] = static_cast<unsigned char>(n & 0xFF);
    r->pub.buffer[n + 1] = 0;
    // The shape of the join follows from the two sides where Analyse would agree with it.
    if (ra->ascii && rb->ascii) {
      SetShape(r, Shape::kFixed, target == kREALEncodingUTF8 ? Text::kUtf8 : Text::kBytes8, true, n);
    } else if (target == kREALEncodingUTF16 && ra->shape == Shape::kFixed && rb->shape == Shape::kFixed &&
               a->length % 2 == 0 && b->length % 2 == 0) {
      SetShape(r, Shape::kFixed, Text::kUtf16, false, n / 2);
    }
    return &r->pub;
  }
  // UTF-16 without surrogates beside ASCII (a separator or point next to digits): the ASCII
  // side widens unit by unit, straight into the new string.
  if (target == kREALEncodingUTF16 && (ra->ascii || rb->ascii)) {
    const StringRecord *wide = ra->ascii ? rb : ra;
    if (wide->encoding == kREALEncodingUTF16 && wide->shape == Shape::kFixed && wide->pub.length % 2 == 0) {
      uint32_t n = (ra->ascii ? 2 * a->length : a->length) + (rb->ascii ? 2 * b->length : b->length);
      StringRecord *r = ra->ascii ? nullptr : Extend(ra, n, target);
      bool kept = r != nullptr;  // a's text is already in place
      if (!r) r = Allocate(Room(ra, n), target);
      unsigned char *out = r->pub.buffer + 1 + (kept ? a->length : 0);
      for (REALstring side : {a, b}) {
        if (kept && side == a) continue;
        const unsigned char *in = side->buffer + 1;
        if (Record(side)->ascii) {
          for (uint32_t i = 0; i < side->length; ++i) {
            uint16_t unit = in[i];
            std::memcpy(out, &unit, 2);
            out += 2;
          }
        } else {
          CopyBytes(out, in, side->length);
          out += side->length;
        }
      }
      r->pub.length = n;
      r->pub.buffer[0] = static_cast<unsigned char>(n & 0xFF);
      r->pub.buffer[n + 1] = 0;
      SetShape(r, Shape::kFixed, Text::kUtf16, false, n / 2);
      return &r->pub;
    }
  }
  std::string out;
  out.reserve(size_t{a->length} * 2 + size_t{b->length} * 2);
  AppendAs(out, a, target);
  AppendAs(out, b, target);
  return MakeString(out, target);
}

// A string whose fixed-width shape is current and whose text is its own: its bytes can be
// copied or widened as they stand.
static inline bool PlainFixed(const StringRecord *r) {
  return r->shape == Shape::kFixed && !r->donor && r->shapeLength == r->pub.length &&
         r->shapeEncoding == r->encoding;
}

// ASCII bytes widened to UTF-16 units in native order.
static inline void Widen(unsigned char *out, const unsigned char *in, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    uint16_t unit = in[i];
    std::memcpy(out + 2 * i, &unit, 2);
  }
}

// The joins of short fixed-width texts a formatter builds up character by character: ASCII
// beside ASCII of one tag, UTF-16 beside UTF-16, or ASCII beside UTF-16 without surrogates.
// The same result Concatenate gives, without its general checks; null where they are needed.
static inline REALstring QuickJoin(REALstring a, REALstring b) {
  if (!a || !b) return nullptr;
  StringRecord *ra = Record(a), *rb = Record(b);
  uint32_t la = a->length, lb = b->length;
  // Below kExtendFrom the join copies a rather than extending it in place; below kRoomy it
  // gets no spare room.
  constexpr uint32_t kRoomy = 4096;
  if (la == 0 || lb == 0 || la >= kExtendFrom || lb >= kRoomy || !PlainFixed(ra) || !PlainFixed(rb))
    return nullptr;
  const unsigned char *pa = a->buffer + 1, *pb = b->buffer + 1;
  StringRecord *r;
  uint32_t n;
  bool ascii = false;
  Text readAs = Text::kUtf16;
  if (ra->encoding == rb->encoding &&
      (ra->ascii ? rb->ascii : ra->readAs == Text::kUtf16 && ((la | lb) & 1) == 0)) {
    n = la + lb;
    r = Allocate(n, ra->encoding);
    CopyBytes(r->pub.buffer + 1, pa, la);
    CopyBytes(r->pub.buffer + 1 + la, pb, lb);
    if (ra->ascii) {
      ascii = true;
      readAs = ra->encoding == kREALEncodingUTF8 ? Text::kUtf8 : Text::kBytes8;
    }
  } else if (ra->ascii && rb->encoding == kREALEncodingUTF16 && (lb & 1) == 0) {
    n = 2 * la + lb;
    r = Allocate(n, kREALEncodingUTF16);
    Widen(r->pub.buffer + 1, pa, la);
    CopyBytes(r->pub.buffer + 1 + 2 * la, pb, lb);
  } else if (rb->ascii && ra->encoding == kREALEncodingUTF16 && (la & 1) == 0) {
    n = la + 2 * lb;
    r = Allocate(n, kREALEncodingUTF16);
    CopyBytes(r->pub.buffer + 1, pa, la);
    Widen(r->pub.buffer + 1 + la, pb, lb);
  } else {
    return nullptr;
  }
  r->pub.length = n;
  r->pub.buffer[0] = static_cast<unsigned char>(n & 0xFF);
  r->pub.buffer[n + 1] = 0;
  SetShape(r, Shape::kFixed, readAs, ascii, ascii ? n : n / 2);
  return &r->pub;
}

REALstring EntryAddString(REALstring a, REALstring b) {
  LogCall("RuntimeAddString");
  if (!AllowAllocation()) return nullptr;
  if (REALstring joined = QuickJoin(a, b)) return joined;
  return Concatenate(a, b);
}

static constexpr char kInStr[] = "InStr(start as Integer, s as String, find as String) as Integer";
static constexpr char kLen[] = "Len(str as String) as Integer";
static constexpr char kMid[] = "Mid(source as String, start as Integer, length as Integer) as String";
static constexpr char kRight[] = "Right(s as String, Count as Integer) as String";

int32_t FunctionLen(REALstring s) {
  LogCall(kLen);
  return s ? static_cast<int32_t>(Analysed(s)->characters) : 0;
}

REALstring FunctionMid(REALstring source, int32_t start, int32_t length) {
  LogCall(kMid);
  if (!AllowAllocation()) return nullptr;
  if (!source) return MakeString({}, kREALEncodingNone);
  StringRecord *r = Record(source);
  uint32_t first = start > 1 ? static_cast<uint32_t>(start - 1) : 0;
  // A run inside fixed-width ASCII or UTF-16 text: offsets by multiplication, the piece's
  // shape that of its source.
  if (PlainFixed(r) && length >= 0 && uint64_t{first} + uint32_t(length) <= r->characters &&
      (r->ascii || r->readAs == Text::kUtf16)) {
    uint32_t unit = r->ascii ? 1 : 2;
    uint32_t n = static_cast<uint32_t>(length) * unit;
    StringRecord *piece = Allocate(n, r->encoding);
    const unsigned char *from = source->buffer + 1 + first * unit;
    if (n == unit) {
      piece->pub.buffer[1] = from[0];
      piece->pub.buffer[unit] = from[unit - 1];
    } else {
      CopyBytes(piece->pub.buffer + 1, from, n);
    }
    piece->pub.length = n;
    piece->pub.buffer[0] = static_cast<unsigned char>(n & 0xFF);
    piece->pub.buffer[n + 1] = 0;
    SetShape(piece, Shape::kFixed, r->readAs, r->ascii, static_cast<uint32_t>(length));
    return &piece->pub;
  }
  r = Analysed(source);
  uint32_t from = OffsetOfCharacter(r, first);
  uint32_t to;
  if (length < 0 || uint64_t{first} + uint32_t(length) >= r->characters) {
    to = TextEnd(r);
  } else if (r->shape == Shape::kFixed) {
    to = from + static_cast<uint32_t>(length) * (r->readAs == Text::kUtf16 ? 2 : 1);
  } else {
    to = from;
    for (int32_t i = 0; i < length; ++i) DecodeAt(r, to, &to);
  }
  return Slice(source, from, to);
}

REALstring FunctionRight(REALstring s, int32_t count) {
  LogCall(kRight);
  if (!AllowAllocation()) return nullptr;
  if (!s) return MakeString({}, kREALEncodingNone);
  StringRecord *r = Analysed(s);
  uint32_t keep = count > 0 ? static_cast<uint32_t>(count) : 0;
  uint32_t first = keep >= r->characters ? 0 : r->characters - keep;
  return Slice(s, OffsetOfCharacter(r, first), TextEnd(r));
}

// Whether the code units of both texts can be compared as they stand.
static bool SameUnits(const StringRecord *a, const StringRecord *b) {
  if (a->readAs == Text::kUtf16 || b->readAs == Text::kUtf16) return a->readAs == b->readAs;
  return a->readAs == b->readAs || a->ascii || b->ascii;
}

int32_t FunctionInStr(int32_t start, REALstring s, REALstring find) {
  LogCall(kInStr);
  uint32_t from = start > 1 ? static_cast<uint32_t>(start - 1) : 0;
  uint32_t characters = s ? Analysed(s)->characters : 0;
  if (from > characters) return 0;
  if (!find || Analysed(find)->characters == 0) return static_cast<int32_t>(from + 1);
  if (!s) return 0;
  StringRecord *rs = Record(s);
  StringRecord *rf = Record(find);
  // Unit by unit where a match can only start on a character: fixed-width text, or UTF-8.
  if (SameUnits(rs, rf) && (rs->shape == Shape::kFixed || rs->readAs == Text::kUtf8)) {
    uint32_t unit = rs->readAs == Text::kUtf16 ? 2 : 1;
    const unsigned char *hay = s->buffer + 1;
    const unsigned char *needle = find->buffer + 1;
    uint32_t hayEnd = TextEnd(rs), needleLength = TextEnd(rf);
    auto at = [unit](const unsigned char *p, uint32_t i) -> char32_t {
      if (unit == 1) return p[i];
      uint16_t u;
      std::memcpy(&u, p + i, 2);
      return u;
    };
    for (uint32_t offset = OffsetOfCharacter(rs, from); offset + needleLength <= hayEnd; offset += unit) {
      bool match = true;
      for (uint32_t i = 0; i < needleLength && match; i += unit)
        match = Fold(at(hay, offset + i)) == Fold(at(needle, i));
      if (match) return static_cast<int32_t>(CharacterAtOffset(rs, offset) + 1);
    }
    return 0;
  }
  std::u32string hay = ToCodePoints(s), needle = ToCodePoints(find);
  for (auto &c : hay) c = Fold(c);
  for (auto &c : needle) c = Fold(c);
  size_t at = hay.find(needle, from);
  return at == std::u32string::npos ? 0 : static_cast<int32_t>(at + 1);
}

}  // namespace host::detail
