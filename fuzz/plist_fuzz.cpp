// The XML property-list reader: anything in, an owned list or null out, nothing left alive,
// and a refusal always has a reason and a place inside the input (or none at all).
#include <MacPlatform/PropertyList.h>
#include <MacPlatform/Settings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// At most this many lines end in the input: XML ends a line at LF, CR or CR LF.
static unsigned long LineBreaks(const uint8_t *data, size_t size) {
  return static_cast<unsigned long>(std::count(data, data + size, '\n') +
                                    std::count(data, data + size, '\r'));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  long objects = MPLiveObjectCount();
  MPPropertyListError error{};
  CFPropertyListRef list = MPParsePropertyListWithError(data, size, &error);
  if (list) {
    CFRelease(list);
  } else if (!error.reason || !*error.reason) {
    (void)std::fprintf(stderr, "plist_fuzz: refused without a reason\n");
    std::abort();
  } else if (error.line > LineBreaks(data, size) + 1 || error.column > size + 1 ||
             (error.line == 0) != (error.column == 0)) {
    (void)std::fprintf(stderr, "plist_fuzz: \"%s\" placed at line %lu, column %lu of %zu bytes\n",
                       error.reason, error.line, error.column, size);
    std::abort();
  }
  if (MPLiveObjectCount() != objects) {
    (void)std::fprintf(stderr, "plist_fuzz: %ld objects left alive\n", MPLiveObjectCount() - objects);
    std::abort();
  }
  return 0;
}
