// The string entries a plug-in calls through the resolver: building, references, tags and
// comparison; comparisons ignore ASCII case, as the host language's own do. Joins are in
// string_joins.cpp.
#include <host/ascii.h>

#include <cstring>

#include "host/detail/facilities.h"
#include "host/detail/short_paths.h"
#include "host/detail/text_functions.h"

namespace host::detail {

constexpr char kBuildName[] = "REALBuildString";
constexpr char kLockName[] = "REALLockString";
constexpr char kUnlockName[] = "REALUnlockString";
constexpr char kSetEncodingName[] = "REALSetStringEncoding";
constexpr char kCompareName[] = "RuntimeStringCompare";

// ---- Build

// Text a plug-in hands over with its bytes is read as it is copied: the shape of short ASCII
// text is known at once. Bytes written into the buffer later are not the plug-in's to write
// (only a string made without bytes is), so the shape stays true.
constexpr uint32_t kShapeOnBuildUpTo = 64;

// The general build, for what the short paths below leave: a negative count is taken as 0.
// The block is taken here, not by the caller, so that the caller's call of this is its last.
[[gnu::noinline]] static REALstring BuildInto(const char *bytes, int32_t count) {
  uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0;
  StringRecord *r = AllocateUnset(n, kREALEncodingNone);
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

// Short: room to fill in, or the one- and two-character strings a plug-in builds to compare
// and join with, in a small block without a call.
HOST_FAST_INLINE static REALstring Build(const char *bytes, int32_t count) {
  if (!AllowAllocation()) return nullptr;
  // Unsigned, so that one compare turns a negative count away too (the general build takes it).
  const auto n = static_cast<uint32_t>(count);
  if (!bytes && n <= kSmallCapacity) {  // room for n bytes, zeroed, for the caller to fill in
    if (StringRecord *r = TakeSmall(kREALEncodingNone)) [[likely]] {
      unsigned char *text = SmallBuffer(r);
      // The whole room, a fixed size: a few stores and no branch on n (invariant 4). The NUL
      // after the text is one of them, so SetLength's store of it is left out.
      std::memset(text + 1, 0, kTextRoom);
      r->pub.length = n;
      text[0] = static_cast<unsigned char>(n & 0xFF);
      CountHit(ShortPath::kBuildBlank);
      return &r->pub;
    }
  } else if (bytes && n - 1 < 2) {  // one or two bytes
    if (StringRecord *r = TakeSmall(kREALEncodingNone)) [[likely]] {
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
  }
  return BuildInto(bytes, count);
}

REALstring EntryBuildString(const char *bytes, int32_t count) {
  return LoggedEntry<kBuildName, Build>(bytes, count);
}

// ---- References and tags: inline in string_record.h and short_paths.h

void EntryLockString(REALstring s) {
  LoggedEntry<kLockName, LockRecord>(s);
}

void EntryUnlockString(REALstring s) {
  LoggedEntry<kUnlockName, UnlockRecord>(s);
}

HOST_FAST_INLINE static void SetStringEncoding(REALstring s, uint32_t encoding) {
  if (s) SetEncodingOf(Record(s), encoding);
}
void EntrySetStringEncoding(REALstring s, uint32_t encoding) {
  LoggedEntry<kSetEncodingName, SetStringEncoding>(s, encoding);
}

// ---- Compare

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

// The general comparison: both texts read and compared character by character.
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

// Short: two characters of ASCII, the comparison a mask compiler makes of each character,
// folded and compared here; and read ASCII beside read ASCII, byte by byte.
// One byte below 0x80 is that ASCII character under every tag but UTF-16 (where it is an odd
// byte, no character), whether or not the string was read: no shape is needed for it.
HOST_FAST_INLINE static int32_t Compare(REALstring a, REALstring b) {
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
  return LoggedEntry<kCompareName, Compare>(a, b);
}

}  // namespace host::detail
