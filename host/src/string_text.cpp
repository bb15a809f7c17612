// How a string's bytes read as characters: the encoding's reading, the one scan that finds a
// string's shape, and character positions.
#include "host/detail/facilities.h"
#include "host/detail/string_record.h"
#include "host/detail/utf.h"

namespace host::detail {

// Works out how the bytes after a string's length byte read as characters. Analyse settles the
// reading, whether the characters all have one width, and their count, and leaves these on the
// record through SetShape. DecodeAt and OffsetOfVariable go by that result, so a string is
// analysed before either is called. An encoding without a case here starts as single bytes, though
// Analyse may still settle on UTF-8 for untagged text.
Text TextKind(uint32_t encoding) {
  switch (encoding) {
    case kREALEncodingUTF16:
      return Text::kUtf16;
    case kREALEncodingUTF8:
      return Text::kUtf8;
    default:
      return Text::kBytes8;
  }
}

static bool AllAscii(const unsigned char *p, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (p[i] >= 0x80) return false;
  return true;
}

void Analyse(StringRecord *r) {
  const unsigned char *p = r->pub.buffer + 1;
  uint32_t n = r->pub.length;
  tThread.counters.scanned += n;
  Text kind = TextKind(r->encoding);
  uint32_t characters = 0;
  bool fixed = true;
  if (kind == Text::kUtf16) {
    // An odd last byte is no whole unit and is left out: 5 bytes are read as 2 units.
    n &= ~1u;
    for (uint32_t i = 0; i < n; i += 2) {
      uint16_t u = Utf16UnitAt(p + i);
      // One surrogate is enough to make the text variable; the characters are then counted from
      // the start, a pair as one.
      if (u >= 0xD800 && u <= 0xDFFF) {
        fixed = false;
        break;
      }
    }
    if (fixed) {
      characters = n / 2;
    } else {
      for (uint32_t i = 0, len; i < n; i += len, ++characters) DecodeUtf16(p + i, n - i, &len);
    }
  } else {
    uint32_t i = 0;
    while (i < n && p[i] < 0x80) ++i;
    if (i == n) {
      characters = n;
      // Pure ASCII reads the same under every byte encoding.
      kind = r->encoding == kREALEncodingUTF8 ? Text::kUtf8 : Text::kBytes8;
    } else if (kind == Text::kUtf8 || r->encoding == kREALEncodingNone) {
      // Untagged bytes are taken as UTF-8 when they are valid UTF-8, else as Latin-1.
      bool valid = true;
      characters = i;
      for (uint32_t len; i < n; i += len, ++characters) {
        // A U+FFFD really present in the text decodes to the same value but takes three bytes, so
        // the length of one marks a bad byte.
        if (DecodeUtf8(p + i, n - i, &len) == kReplacement && len == 1) valid = false;
      }
      if (kind == Text::kUtf8 || valid) {
        kind = Text::kUtf8;
        fixed = false;
      } else {
        kind = Text::kBytes8;
        // The count made while decoding is dropped, as each byte is a character: untagged 41 E9
        // gives 2.
        characters = n;
      }
    } else {
      characters = n;
    }
  }
  // A count equal to the length does not prove ASCII, since Latin-1 text has it too, so the bytes
  // are still looked at.
  SetShape(r, fixed ? Shape::kFixed : Shape::kVariable, kind,
           kind != Text::kUtf16 && characters == r->pub.length && AllAscii(p, n), characters);
}

// The offset must lie below the length. It is passed by value, so next may point at the caller's
// own offset variable.
char32_t DecodeAt(const StringRecord *r, uint32_t offset, uint32_t *next) {
  const unsigned char *p = r->pub.buffer + 1 + offset;
  uint32_t n = r->pub.length - offset;
  uint32_t len = 1;
  char32_t c;
  switch (ReadAs(r)) {
    case Text::kUtf16:
      c = DecodeUtf16(p, n, &len);
      break;
    case Text::kUtf8:
      c = DecodeUtf8(p, n, &len);
      break;
    default:
      c = p[0];
  }
  *next = offset + len;
  return c;
}

uint32_t OffsetOfVariable(StringRecord *r, uint32_t index) {
  uint32_t end = TextEnd(r);
  if (index >= r->characters) return end;
  if (ShapeOf(r) == Shape::kFixed) return index * UnitBytes(r);
  // The walk resumes from the last position found unless that lies past index: with the cursor at
  // 100, index 103 takes 3 steps, while index 99 takes 99 from the start.
  Position at = r->cursor.index <= index ? r->cursor : Position{0, 0};
  tThread.counters.scanned += index - at.index;
  for (; at.index < index && at.offset < end; ++at.index) DecodeAt(r, at.offset, &at.offset);
  r->cursor = at;
  return at.offset;
}

}  // namespace host::detail
