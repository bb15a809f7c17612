// Platform text to host strings: UTF-16 written once, straight into the host string's buffer.
#include "TextBridge.h"

#include <stdint.h>

#include "HostCalls.h"

// The most UTF-16 units whose buffer (two bytes each and a two-byte terminator) the host's
// signed 32-bit byte count can ask for.
static const CFIndex kLongestText = (INT32_MAX - 2) / 2;

REALstring CFStringToREALString(CFStringRef string) {
  if (!string) return nullptr;
  CFIndex units = CFStringGetLength(string);
  if (units <= 0) return nullptr;
  // Longer text has no host string of its own size: none is better than a short buffer.
  if (units > kLongestText) return nullptr;

  int32_t size = static_cast<int32_t>(2 * units + 2);
  REALstring result = BuildString(nullptr, size);
  if (!result) return nullptr;

  if (!CFStringGetCString(string, reinterpret_cast<char *>(result->buffer + 1), size,
                          kCFStringEncodingUnicode))
    units = 0;
  uint32_t bytes = static_cast<uint32_t>(2 * units);
  result->length = bytes;
  result->buffer[0] = static_cast<unsigned char>(bytes & 0xFF);
  REALSetStringEncoding(result, kREALEncodingUTF16);
  return result;
}
