// One-piece host strings the formatter builds from its own characters.
#ifndef LOCALE_PLUGIN_CURRENCY_ASCII_STRING_H
#define LOCALE_PLUGIN_CURRENCY_ASCII_STRING_H

#include "HostCalls.h"

// A new host string of the given characters, tagged ASCII; nil when the host gives none.
inline REALstring BuildAsciiString(const char *characters, int32_t count) {
  REALstring s = BuildString(characters, count);
  if (s) REALSetStringEncoding(s, kREALEncodingASCII);
  return s;
}

#endif
