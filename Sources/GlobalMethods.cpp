// The three global methods: a label's name and colour, and the system's text encoding.
#include "GlobalMethods.h"

#include <Carbon/Carbon.h>

#include "HostCalls.h"

REALstring GetLabelString(int32_t labelNumber) {
  RGBColor colour;
  Str255 name;
  // A number the system rejects fills nothing, so there is no name to build.
  if (GetLabel(static_cast<SInt16>(labelNumber), &colour, name) != noErr) return nullptr;
  return BuildString(reinterpret_cast<const char *>(name + 1), name[0]);
}

uint32_t GetLabelColor(int32_t labelNumber) {
  RGBColor colour;
  Str255 name;
  if (GetLabel(static_cast<SInt16>(labelNumber), &colour, name) != noErr) return 0;
  uint32_t red = colour.red / 257u, green = colour.green / 257u, blue = colour.blue / 257u;
  return red << 16 | green << 8 | blue;
}

int32_t GetSystemEncodingfunc(void) {
  return static_cast<int32_t>(CFStringGetSystemEncoding());
}
