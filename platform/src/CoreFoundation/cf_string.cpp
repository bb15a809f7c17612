// Strings, held as UTF-16, and their conversions to and from byte encodings.
#include <unicode/ustring.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "linux_facts/linux_facts.h"
#include "mp/cf_types.h"
#include "mp/state.h"

namespace mp {
namespace {

// Upper halves of the two single-byte encodings that are not Latin-1; 0 marks a hole.
const char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};
const char16_t kWindowsLatin1C1[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// One byte to one UTF-16 unit in a single-byte encoding; 0xFFFF when it has none.
char16_t ByteToUnit(uint8_t b, CFStringEncoding enc) {
  if (b < 0x80) return b;
  switch (enc) {
    case kCFStringEncodingISOLatin1:
      return b;
    case kCFStringEncodingWindowsLatin1:
      if (b >= 0xA0) return b;
      return kWindowsLatin1C1[b - 0x80] ? kWindowsLatin1C1[b - 0x80] : 0xFFFF;
    case kCFStringEncodingMacRoman:
      return kMacRomanHigh[b - 0x80];
    default:
      return 0xFFFF;  // ASCII
  }
}

int UnitToByte(char16_t u, CFStringEncoding enc) {
  if (u < 0x80) return u;
  switch (enc) {
    case kCFStringEncodingISOLatin1:
      return u <= 0xFF ? u : -1;
    case kCFStringEncodingWindowsLatin1:
      if (u >= 0xA0 && u <= 0xFF) return u;
      for (int i = 0; i < 32; ++i)
        if (kWindowsLatin1C1[i] == u) return 0x80 + i;
      return -1;
    case kCFStringEncodingMacRoman:
      for (int i = 0; i < 128; ++i)
        if (kMacRomanHigh[i] == u) return 0x80 + i;
      return -1;
    default:
      return -1;
  }
}

bool IsSingleByte(CFStringEncoding enc) {
  return enc == kCFStringEncodingASCII || enc == kCFStringEncodingISOLatin1 ||
         enc == kCFStringEncodingWindowsLatin1 || enc == kCFStringEncodingMacRoman;
}

bool DecodeBytes(const uint8_t *bytes, size_t count, CFStringEncoding enc, bool external,
                 std::u16string &out) {
  out.clear();
  if (enc == kCFStringEncodingUTF8) {
    if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) bytes += 3, count -= 3;
    std::optional<std::u16string> text = Utf8ToUtf16({reinterpret_cast<const char *>(bytes), count});
    if (!text) return false;
    out = std::move(*text);
    return true;
  }
  if (enc == kCFStringEncodingUTF16) {
    if (count % 2 || count / 2 > kLongestText) return false;
    bool swap = false;
    if (count >= 2) {
      char16_t first;
      std::memcpy(&first, bytes, 2);
      if (first == 0xFEFF || first == 0xFFFE) {
        swap = first == 0xFFFE;
        bytes += 2, count -= 2;
      } else if (external) {
        swap = std::endian::native != std::endian::big;  // without a mark the external form is big-endian
      }
    }
    out.resize(count / 2);
    if (!out.empty()) std::memcpy(out.data(), bytes, count);
    if (swap)
      for (auto &u : out) u = static_cast<char16_t>((u >> 8) | (u << 8));
    return true;
  }
  if (!IsSingleByte(enc) || count > kLongestText) return false;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    char16_t u = ByteToUnit(bytes[i], enc);
    if (u == 0xFFFF) return false;
    out.push_back(u);
  }
  return true;
}

CFStringRef Finish(std::u16string &&text) {
  if (!CreationAllowed()) return nullptr;
  return reinterpret_cast<CFStringRef>(static_cast<Object *>(new String(std::move(text))));
}

}  // namespace

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
  if (text.size() > kLongestText) return std::nullopt;
  const auto length = static_cast<int32_t>(text.size());
  std::u16string out(text.size(), u'\0');  // never more units than bytes
  int32_t units = 0;
  UErrorCode error = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), length, &units, text.data(), length, &error);
  if (U_FAILURE(error)) return std::nullopt;
  out.resize(static_cast<size_t>(units));
  return out;
}

// Unpaired surrogates have no UTF-8 form; they come out as U+FFFD here, and
// CFStringGetCString refuses them instead.
std::string Utf16ToUtf8(std::u16string_view text) {
  if (text.size() > kLongestText / 3) return std::string();
  std::string out(text.size() * 3, '\0');  // at most three bytes a unit (four for a pair)
  int32_t bytes = 0;
  UErrorCode error = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &bytes, text.data(),
                     static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &error);
  if (U_FAILURE(error)) return std::string();
  out.resize(static_cast<size_t>(bytes));
  return out;
}

String *NewString(const std::string &utf8) {
  std::optional<std::u16string> text = Utf8ToUtf16(utf8);
  if (!text) {
    text.emplace();
    DecodeBytes(reinterpret_cast<const uint8_t *>(utf8.data()), utf8.size(), kCFStringEncodingISOLatin1,
                false, *text);
  }
  return new String(std::move(*text));
}

CFStringRef CreateStringFromUtf8(const std::string &utf8) {
  std::optional<std::u16string> text = Utf8ToUtf16(utf8);
  if (!text) return nullptr;
  return Finish(std::move(*text));
}

}  // namespace mp

using namespace mp;

namespace {

// The units of a text with the terminator std::u16string keeps after them, n bytes.
[[gnu::noinline]] Boolean CopyUnitsLong(char *to, const char16_t *from, size_t n) {
  std::memcpy(to, from, n);
  return true;
}

// As CopyUnitsLong, for 3 to 11 units: three 8-byte words at the start, the middle and the end
// overlap to cover 8 to 24 bytes, so the names take one range test and no size switch or call.
inline Boolean CopyUnits(char *to, const char16_t *from, size_t units) {
  const size_t n = units * 2 + 2;
  if (units - 3 > 8) [[unlikely]]
    return CopyUnitsLong(to, from, n);
  const auto *f = reinterpret_cast<const unsigned char *>(from);
  uint64_t head, middle, tail;
  std::memcpy(&head, f, 8);
  std::memcpy(&middle, f + units - 3, 8);
  std::memcpy(&tail, f + n - 8, 8);
  std::memcpy(to, &head, 8);
  std::memcpy(to + units - 3, &middle, 8);
  std::memcpy(to + n - 8, &tail, 8);
  return true;
}

// CFStringGetCString in the encodings other than UTF-16, out of line so that the UTF-16 copy
// the plug-in asks for keeps nothing across a call.
[[gnu::noinline]] Boolean GetCStringIn(const std::u16string &t, char *buffer, CFIndex bufferSize,
                                       CFStringEncoding encoding) {
  if (bufferSize <= 0) return false;
  const auto size = static_cast<size_t>(bufferSize);
  if (encoding == kCFStringEncodingUTF8) {
    // Straight into the buffer; ICU refuses an unpaired surrogate and says when the
    // terminator found no room.
    if (t.size() > kLongestText) return false;
    int32_t bytes = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strToUTF8(buffer, static_cast<int32_t>(std::min<size_t>(size, INT32_MAX)), &bytes, t.data(),
                static_cast<int32_t>(t.size()), &error);
    if (U_SUCCESS(error) && error != U_STRING_NOT_TERMINATED_WARNING) return true;
    buffer[0] = '\0';  // a caller that looks anyway finds no text, not a cut one
    return false;
  }
  if (!IsSingleByte(encoding) || t.size() + 1 > size) return false;
  std::string out(t.size(), '\0');
  for (size_t i = 0; i < t.size(); ++i) {
    int b = UnitToByte(t[i], encoding);
    if (b < 0 || (encoding == kCFStringEncodingASCII && b >= 0x80)) return false;
    out[i] = static_cast<char>(b);
  }
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return true;
}

}  // namespace

extern "C" {

CFStringRef __CFStringMakeConstantString(const char *utf8) {
  static auto *interned = new std::unordered_map<std::string, String *>();
  static std::mutex lock;
  if (!utf8) utf8 = "";
  std::lock_guard<std::mutex> guard(lock);
  auto it = interned->find(utf8);
  if (it != interned->end()) return reinterpret_cast<CFStringRef>(static_cast<Object *>(it->second));
  String *s = NewString(utf8);
  MakeImmortal(s);
  interned->emplace(utf8, s);
  return reinterpret_cast<CFStringRef>(static_cast<Object *>(s));
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char *text, CFStringEncoding encoding) {
  if (!text || encoding == kCFStringEncodingUTF16) return nullptr;
  std::u16string out;
  if (!DecodeBytes(reinterpret_cast<const uint8_t *>(text), std::strlen(text), encoding, false, out))
    return nullptr;
  return Finish(std::move(out));
}

CFStringRef CFStringCreateWithPascalString(CFAllocatorRef, const unsigned char *pascal,
                                           CFStringEncoding encoding) {
  if (!pascal || encoding == kCFStringEncodingUTF16) return nullptr;
  std::u16string out;
  if (!DecodeBytes(pascal + 1, pascal[0], encoding, false, out)) return nullptr;
  return Finish(std::move(out));
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const uint8_t *bytes, CFIndex count,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation) {
  // Every encoding is held to the same byte count, UTF-16 included.
  if (count < 0 || static_cast<size_t>(count) > kLongestText || (!bytes && count > 0)) return nullptr;
  std::u16string out;
  if (!DecodeBytes(bytes, static_cast<size_t>(count), encoding, isExternalRepresentation, out))
    return nullptr;
  return Finish(std::move(out));
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar *chars, CFIndex count) {
  if (count < 0 || static_cast<size_t>(count) > kLongestText || (!chars && count > 0)) return nullptr;
  std::u16string out(static_cast<size_t>(count), u'\0');
  if (count) std::memcpy(out.data(), chars, static_cast<size_t>(count) * 2);
  return Finish(std::move(out));
}

CFIndex CFStringGetLength(CFStringRef s) {
  auto *str = As<String>(s, kTypeString);
  return str ? static_cast<CFIndex>(str->text.size()) : 0;
}

void CFStringGetCharacters(CFStringRef s, CFRange range, UniChar *buffer) {
  auto *str = As<String>(s, kTypeString);
  if (!str || !buffer || range.location < 0 || range.length <= 0) return;
  const auto size = static_cast<CFIndex>(str->text.size());
  if (range.location > size || range.length > size - range.location) return;
  std::memcpy(buffer, str->text.data() + range.location, static_cast<size_t>(range.length) * 2);
}

Boolean CFStringGetCString(CFStringRef s, char *buffer, CFIndex bufferSize, CFStringEncoding encoding) {
  auto *str = As<String>(s, kTypeString);
  // No settings made yet are the defaults: conversions that work.
  if (!str || !buffer || gStringConversionFails.load(std::memory_order_relaxed)) [[unlikely]]
    return false;
  if (encoding != kCFStringEncodingUTF16) [[unlikely]]  // the plug-in's names ask for UTF-16
    return GetCStringIn(str->text, buffer, bufferSize, encoding);
  // Taken once: the stores into the buffer may alias anything.
  const char16_t *units = str->text.data();
  const size_t count = str->text.size();
  // Signed, so that a negative size refuses too.
  if (bufferSize < static_cast<CFIndex>(count * 2 + 2)) [[unlikely]]
    return false;
  // The buffer may sit at an odd address: copy bytes, never store units.
  return CopyUnits(buffer, units, count);
}

CFStringEncoding CFStringGetSystemEncoding(void) {
  return linux_facts::SystemEncoding();
}

}  // extern "C"
