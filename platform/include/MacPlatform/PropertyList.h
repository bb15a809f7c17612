// The XML property-list reader behind CFPropertyListCreateFromXMLData, callable directly (fuzzers).
#ifndef MACPLATFORM_PROPERTYLIST_H
#define MACPLATFORM_PROPERTYLIST_H

#include <CoreFoundation/CoreFoundation.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  MPPropertyListMaxBytes = 64 * 1024 * 1024,  // larger input is refused
  MPPropertyListMaxDepth = 512                // nesting of elements, <plist> included
};

// An owned property list, or null for anything malformed, too large, too deep, or that
// declares or references an entity of its own. Nothing is fetched: a DOCTYPE line is read
// and its external DTD ignored. When error is not null it receives a short reason (static
// text) on failure.
CFPropertyListRef MPParsePropertyList(const uint8_t *bytes, size_t length, const char **error);

// Why a list was refused, and where: line and column (from 1, in characters) of the fault,
// both 0 when it has no place in the text (no data, too large).
typedef struct MPPropertyListError {
  const char *reason;  // static text: "mismatched tag", "bad date", "too large", ...
  unsigned long line;
  unsigned long column;
} MPPropertyListError;
// As MPParsePropertyList, with the place of the fault.
CFPropertyListRef MPParsePropertyListWithError(const uint8_t *bytes, size_t length,
                                               MPPropertyListError *error);

#ifdef __cplusplus
}
#endif

#endif
