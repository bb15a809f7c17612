// The XML property-list reader: anything in, an owned list or null out, nothing left alive.
#include <MacPlatform/PropertyList.h>
#include <MacPlatform/Settings.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  long objects = MPLiveObjectCount();
  const char *error = nullptr;
  CFPropertyListRef list = MPParsePropertyList(data, size, &error);
  if (list) {
    CFRelease(list);
  } else if (!error || !*error) {
    std::fprintf(stderr, "plist_fuzz: refused without a reason\n");
    std::abort();
  }
  if (MPLiveObjectCount() != objects) {
    std::fprintf(stderr, "plist_fuzz: %ld objects left alive\n", MPLiveObjectCount() - objects);
    std::abort();
  }
  return 0;
}
