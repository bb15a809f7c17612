// Platform text to host strings: UTF-16 written once, straight into the host string's buffer.
#include "TextBridge.h"

#include "HostCalls.h"

REALstring CFStringToREALString(CFStringRef string) {
  if (!string) return nullptr;
  CFIndex units = CFStringGetLength(string);
  if (units <= 0) return nullptr;

  // Room for the text and its two-byte terminator.
  CFIndex size = 2 * units + 2;
  REALstring result = BuildString(nullptr, static_cast<int32_t>(size));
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
