// Host strings: records with their text inline, recycled through size-class free lists so
// that the entries do not reach malloc on the hot path; references; the ledger.
#include <host/strings.h>
#include <host/test_facilities.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/detail/string_record.h"

namespace host::detail {

// Block sizes 128 bytes to 64 KiB; a block holds the record, the length byte, the text and a NUL.
constexpr size_t kSmallestBlock = 128;  // Allocate finds the class from this by bit width
static_assert(kSmallestBlock == size_t{1} << 7);
static_assert(kSmallestBlock == kSmallBlock);
StringRecord *gFree[kClasses];
int gFreeCount[kClasses];
long gLive = 0;

bool gLedgerOn = false;
static long gUnlocksOfDead = 0;
static std::vector<StringRecord *> &Tracked() {
  static std::vector<StringRecord *> v;
  return v;
}
static std::vector<StringRecord *> &DeadKept() {
  static std::vector<StringRecord *> v;
  return v;
}

static size_t BlockSize(int sizeClass) {
  return kSmallestBlock << sizeClass;
}
static uint32_t ClassCapacity(int sizeClass) {
  return static_cast<uint32_t>(BlockSize(sizeClass) - sizeof(StringRecord) - 2);
}

// Off the hot path, so that Allocate and Free stay small enough to need few registers.
[[gnu::noinline]] static StringRecord *NewBlock(size_t bytes) {
  auto *r = static_cast<StringRecord *>(std::malloc(bytes));
  if (!r) std::abort();  // out of memory is not a condition the entries can report
  return r;
}
[[gnu::noinline]] static void KeepDead(StringRecord *r) {
  r->dead = 1;
  DeadKept().push_back(r);
}

// A block from its free list or malloc, its class and capacity set; nothing else.
static StringRecord *TakeBlock(uint32_t capacity) {
  StringRecord *r = nullptr;
  uint8_t sizeClass = kBigClass;
  // The smallest block that holds it: a power of two from 128 bytes, found without a loop.
  size_t block = sizeof(StringRecord) + size_t{capacity} + 2;
  if (block <= BlockSize(kClasses - 1)) {
    int width = std::bit_width(block - 1);
    sizeClass = static_cast<uint8_t>(width > 7 ? width - 7 : 0);
  }
  if (sizeClass != kBigClass) {
    capacity = ClassCapacity(sizeClass);
    r = gFree[sizeClass];
    if (r) {
      gFree[sizeClass] = r->next;
      --gFreeCount[sizeClass];
    } else {
      r = NewBlock(BlockSize(sizeClass));
    }
  } else {
    r = NewBlock(sizeof(StringRecord) + size_t{capacity} + 2);
  }
  if (!r) std::abort();  // NewBlock never answers null; this tells the analysers so
  r->capacity = capacity;
  r->sizeClass = sizeClass;
  return r;
}

// A block back to its free list, or to malloc.
static void GiveBack(StringRecord *r) {
  if (r->sizeClass != kBigClass && gFreeCount[r->sizeClass] < kKeepPerClass) {
    r->next = gFree[r->sizeClass];
    gFree[r->sizeClass] = r;
    ++gFreeCount[r->sizeClass];
    return;
  }
  std::free(r);
}

StringRecord *AllocateSlow(uint32_t capacity, uint32_t encoding) {
  StringRecord *r = TakeBlock(capacity);
  Initialise(r, encoding);
  ++gLive;
  if (gLedgerOn) [[unlikely]]
    OnCreate(r);
  return r;
}

void FreeSlow(StringRecord *r) {
  --gLive;
  if (gLedgerOn) [[unlikely]] {
    KeepDead(r);
    return;
  }
  GiveBack(r);
}

// One user fewer of a header or block; the last one gives the memory back. A string header
// the ledger watches is kept aside dead instead, as every freed string is while it runs.
static void Unuse(StringRecord *x) {
  if (--x->users != 0) return;
  if (!x->pureBlock && gLedgerOn) {
    KeepDead(x);
    return;
  }
  GiveBack(x);
}

void ReleaseShared(StringRecord *r) {
  --gLive;
  r->donor = 0;
  if (gLedgerOn) r->dead = 1;  // a header still holding others' text is not reused meanwhile
  if (r->block != r) Unuse(r->block);
  Unuse(r);
}

void Restore(StringRecord *r) {
  uint32_t n = r->pub.length;
  StringRecord *b = TakeBlock(n);
  b->pureBlock = 1;
  b->users = 1;
  b->block = b;
  b->donor = 0;
  b->shared = 0;
  b->dead = 0;
  b->tracked = 0;
  unsigned char *to = reinterpret_cast<unsigned char *>(b + 1);
  to[0] = static_cast<unsigned char>(n & 0xFF);
  std::memcpy(to + 1, r->pub.buffer + 1, n);
  to[n + 1] = 0;
  StringRecord *old = r->block;
  r->pub.buffer = to;
  r->block = b;
  r->donor = 0;
  if (old != r) Unuse(old);
}

REALstring MakeString(std::string_view bytes, uint32_t encoding) {
  StringRecord *r = Allocate(static_cast<uint32_t>(bytes.size()), encoding);
  CopyBytes(r->pub.buffer + 1, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
  r->pub.length = static_cast<uint32_t>(bytes.size());
  r->pub.buffer[0] = static_cast<unsigned char>(bytes.size() & 0xFF);
  r->pub.buffer[bytes.size() + 1] = 0;
  return &r->pub;
}

void CountDeadUse() {
  ++gUnlocksOfDead;
}

void OnCreate(StringRecord *r) {
  r->tracked = 1;
  Tracked().push_back(r);
}
bool LedgerKeepsDead() {
  return gLedgerOn;
}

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

// One UTF-8 sequence at p (n bytes left): the code point and its length; a malformed byte is
// U+FFFD of length 1, so a scan and a decode always agree.
static char32_t DecodeUtf8(const unsigned char *p, uint32_t n, uint32_t *len) {
  unsigned char b = p[0];
  *len = 1;
  if (b < 0x80) return b;
  uint32_t need;
  char32_t c;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    c = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    c = b & 0x07;
  } else {
    return 0xFFFD;
  }
  if (n < need + 1) return 0xFFFD;
  for (uint32_t i = 1; i <= need; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (p[i] & 0x3F);
  }
  if ((need == 2 && c < 0x800) || (need == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF))
    return 0xFFFD;
  *len = need + 1;
  return c;
}

static uint16_t UnitAt(const unsigned char *p) {
  uint16_t u;
  std::memcpy(&u, p, 2);
  return u;
}

static char32_t DecodeUtf16(const unsigned char *p, uint32_t n, uint32_t *len) {
  uint16_t u = UnitAt(p);
  *len = 2;
  if (u >= 0xD800 && u <= 0xDBFF && n >= 4) {
    uint16_t low = UnitAt(p + 2);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      *len = 4;
      return 0x10000 + (static_cast<char32_t>(u - 0xD800u) << 10) + (low - 0xDC00u);
    }
  }
  return u;
}

static bool AllAscii(const unsigned char *p, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (p[i] >= 0x80) return false;
  return true;
}

void Analyse(StringRecord *r) {
  const unsigned char *p = r->pub.buffer + 1;
  uint32_t n = r->pub.length;
  Text kind = TextKind(r->encoding);
  uint32_t characters = 0;
  bool fixed = true;
  if (kind == Text::kUtf16) {
    n &= ~1u;
    for (uint32_t i = 0; i < n; i += 2) {
      uint16_t u = UnitAt(p + i);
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
        if (DecodeUtf8(p + i, n - i, &len) == 0xFFFD && len == 1) valid = false;
      }
      if (kind == Text::kUtf8 || valid) {
        kind = Text::kUtf8;
        fixed = false;
      } else {
        kind = Text::kBytes8;
        characters = n;
      }
    } else {
      characters = n;
    }
  }
  r->readAs = kind;
  r->ascii = kind != Text::kUtf16 && characters == r->pub.length && AllAscii(p, n);
  r->characters = characters;
  r->shape = fixed ? Shape::kFixed : Shape::kVariable;
  r->shapeLength = r->pub.length;
  r->shapeEncoding = r->encoding;
}

char32_t DecodeAt(const StringRecord *r, uint32_t offset, uint32_t *next) {
  const unsigned char *p = r->pub.buffer + 1 + offset;
  uint32_t n = r->pub.length - offset;
  uint32_t len = 1;
  char32_t c;
  switch (r->readAs) {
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
  uint32_t unit = r->readAs == Text::kUtf16 ? 2 : 1;
  uint32_t end = r->pub.length & ~(unit - 1);
  if (index >= r->characters) return end;
  if (r->shape == Shape::kFixed) return index * unit;
  uint32_t offset = 0;
  for (uint32_t i = 0; i < index && offset < end; ++i) DecodeAt(r, offset, &offset);
  return offset;
}

uint32_t CharacterAtOffset(StringRecord *r, uint32_t offset) {
  if (r->shape == Shape::kFixed) return offset / (r->readAs == Text::kUtf16 ? 2 : 1);
  uint32_t index = 0;
  for (uint32_t at = 0; at < offset; ++index) DecodeAt(r, at, &at);
  return index;
}

void AppendUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

static void AppendUnit(std::string &out, uint16_t u) {
  char b[2];
  std::memcpy(b, &u, 2);
  out.append(b, 2);
}

void AppendUtf16(std::string &out, char32_t c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    AppendUnit(out, static_cast<uint16_t>(0xD800 + (c >> 10)));
    AppendUnit(out, static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
  } else {
    AppendUnit(out, static_cast<uint16_t>(c));
  }
}

}  // namespace host::detail

namespace host {

using namespace detail;

REALstring NewString(std::string_view bytes, uint32_t encoding) {
  return MakeString(bytes, encoding);
}
REALstring NewUtf8String(std::string_view utf8) {
  return MakeString(utf8, kREALEncodingUTF8);
}

void LockString(REALstring s) {
  if (!s) return;
  StringRecord *r = Record(s);
  if (r->dead) {
    ++gUnlocksOfDead;
    return;
  }
  ++Own(r)->refs;
}

void UnlockString(REALstring s) {
  UnlockRecord(s);
}

int32_t RefCount(REALstring s) {
  return s && !Record(s)->dead ? Record(s)->refs : 0;
}
uint32_t Encoding(REALstring s) {
  return s ? Record(s)->encoding : kREALEncodingNone;
}
void SetEncoding(REALstring s, uint32_t encoding) {
  if (s) Own(Record(s))->encoding = encoding;
}

std::string_view Bytes(REALstring s) {
  if (!s) return {};
  Own(Record(s));
  return {reinterpret_cast<const char *>(s->buffer + 1), s->length};
}

std::string ToUtf8(REALstring s) {
  if (!s) return {};
  StringRecord *r = Analysed(s);
  if (r->ascii) return std::string(Bytes(s));
  std::string out;
  out.reserve(s->length);
  uint32_t end = r->readAs == Text::kUtf16 ? (s->length & ~1u) : s->length;
  for (uint32_t at = 0; at < end;) AppendUtf8(out, DecodeAt(r, at, &at));
  return out;
}

std::u32string ToCodePoints(REALstring s) {
  std::u32string out;
  if (!s) return out;
  StringRecord *r = Analysed(s);
  out.reserve(r->characters);
  uint32_t end = r->readAs == Text::kUtf16 ? (s->length & ~1u) : s->length;
  for (uint32_t at = 0; at < end;) out.push_back(DecodeAt(r, at, &at));
  return out;
}

void StartLedger() {
  StopLedger();
  gLedgerOn = true;
  gUnlocksOfDead = 0;
}

LedgerReport CheckLedger() {
  LedgerReport report;
  report.unlocksOfDead = gUnlocksOfDead;
  for (StringRecord *r : Tracked()) {
    if (r->dead) continue;
    ++report.live;
    if (report.liveTexts.size() < 20) report.liveTexts.push_back(ToUtf8(&r->pub));
  }
  return report;
}

void StopLedger() {
  gLedgerOn = false;
  for (StringRecord *r : Tracked())
    if (!r->dead) r->tracked = 0;
  Tracked().clear();
  for (StringRecord *r : DeadKept()) std::free(r);
  DeadKept().clear();
}

void ResetLedger() {
  StopLedger();
  gUnlocksOfDead = 0;
}

long LiveStringCount() {
  return gLive;
}

}  // namespace host
