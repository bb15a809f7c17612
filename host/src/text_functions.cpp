// The host language's text functions: positions from 1, counted in characters; searches
// ignore ASCII case, as the language's own do. Each takes its short path, for read text of
// one width, in front of its general code.
#include "host/detail/text_functions.h"

#include <host/ascii.h>
#include <host/strings.h>

#include <cstring>
#include <string>

#include "host/detail/facilities.h"
#include "host/detail/global_functions.h"
#include "host/detail/short_paths.h"
#include "host/detail/utf.h"

namespace host::detail {

// A piece of fixed-width text that is ASCII or UTF-16 has the same shape as its source, so it
// is not scanned again; other pieces are read afresh (untagged bytes may read otherwise alone
// than in their source).
REALstring Slice(REALstring s, uint32_t from, uint32_t to) {
  const StringRecord *r = Own(Record(s));
  uint32_t n = to - from;
  StringRecord *piece = AllocateUnset(n, r->encoding);
  CopyBytes(piece->pub.buffer + 1, s->buffer + 1 + from, n);
  if (ShapeCurrent(r) && Width(r) != 0) {
    Finish(piece, n, r->encoding, r->form, CharactersOf(n, Width(r)));
  } else {
    SetLength(piece, n);
  }
  return &piece->pub;
}

// ---- The host language's functions

// ---- Len: the count kept with the shape, or the scan that finds it

HOST_FAST_INLINE static int32_t Len(REALstring s) {
  return s ? static_cast<int32_t>(Analysed(s)->characters) : 0;
}
int32_t FunctionLen(REALstring s) {
  return LoggedEntry<kLenDeclaration, Len>(s);
}

// ---- Mid

// The general Mid: the characters walked or counted to, then a slice.
[[gnu::noinline]] static REALstring MidOf(REALstring source, uint32_t first, int32_t length) {
  StringRecord *r = Analysed(source);
  uint32_t from = OffsetOfCharacter(r, first);
  uint32_t to;
  if (length < 0 || uint64_t{first} + uint32_t(length) >= r->characters) {
    to = TextEnd(r);
  } else if (ShapeOf(r) == Shape::kFixed) {
    to = from + static_cast<uint32_t>(length) * UnitBytes(r);
  } else {
    to = from;
    for (int32_t i = 0; i < length; ++i) DecodeAt(r, to, &to);
  }
  return Slice(source, from, to);
}

// Short: one character, or a run, of read text of one width.
HOST_FAST_INLINE static REALstring Mid(REALstring source, int32_t start, int32_t length) {
  if (!AllowAllocation()) return nullptr;
  if (!source) return MakeString({}, kREALEncodingNone);
  StringRecord *r = Record(source);
  // One character of fixed-width text, the piece a plug-in walks a string by: one or two
  // bytes, moved as one unit (the byte after a text's last is its NUL, so two can be read).
  // A start below 1 wraps past every count here and goes on as a run from the first.
  const uint32_t at = static_cast<uint32_t>(start) - 1;
  if (length == 1 && ShapeCurrent(r) && at < r->characters) {
    const uint32_t form = r->form, encoding = r->encoding, width = FormWidth(form);
    const unsigned char *in = source->buffer + 1 + at * width;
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
  const uint32_t first = start > 1 ? at : 0;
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
  return LoggedEntry<kMidDeclaration, Mid>(source, start, length);
}

// ---- Right

[[gnu::noinline]] static REALstring RightOf(REALstring s, uint32_t keep) {
  StringRecord *r = Analysed(s);
  uint32_t first = keep >= r->characters ? 0 : r->characters - keep;
  return Slice(s, OffsetOfCharacter(r, first), TextEnd(r));
}

// Short: the last characters of read text of one width.
HOST_FAST_INLINE static REALstring Right(REALstring s, int32_t count) {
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
  return LoggedEntry<kRightDeclaration, Right>(s, count);
}

// ---- InStr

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

// The general InStr: by units in fixed-width text, by characters in UTF-8, else by code points.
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

// Short: one ASCII character looked for in read ASCII text, the search a plug-in makes of a
// digit or a sign: a byte, folded, against each byte from the start.
HOST_FAST_INLINE static int32_t InStr(int32_t start, REALstring s, REALstring find) {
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
  return LoggedEntry<kInStrDeclaration, InStr>(start, s, find);
}

}  // namespace host::detail
