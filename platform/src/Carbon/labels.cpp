// The Finder's eight labels.
#include <Carbon/Carbon.h>

#include <cstring>

#include "mp/state.h"

namespace mp {
// The position in the table is the label number that GetLabel takes, so reordering the rows
// renumbers the labels.
void DefaultLabels(Label (&labels)[8]) {
  static const Label kLabels[8] = {{"None", 0x0000, 0x0000, 0x0000},  {"Gray", 0xA8A8, 0xA8A8, 0xA8A8},
                                   {"Green", 0x8F8F, 0xD7D7, 0x4C4C}, {"Purple", 0xBFBF, 0x7F7F, 0xD8D8},
                                   {"Blue", 0x5A5A, 0xA6A6, 0xF9F9},  {"Yellow", 0xF5F5, 0xDDDD, 0x4A4A},
                                   {"Red", 0xFBFB, 0x5C5C, 0x5252},   {"Orange", 0xF9F9, 0xA4A4, 0x3F3F}};
  for (int i = 0; i < 8; ++i) labels[i] = kLabels[i];
}
}  // namespace mp

using namespace mp;

extern "C" {

// Either output may be null and is then skipped. The range check must come first, as the number
// indexes an array of eight.
OSErr GetLabel(SInt16 labelNumber, RGBColor *labelColor, Str255 labelString) {
  if (labelNumber < 0 || labelNumber > 7) return paramErr;
  const Label l = ReadSettings([&](const State &s) { return s.labels[labelNumber]; });
  if (labelColor) *labelColor = RGBColor{l.red, l.green, l.blue};
  if (labelString) {
    // A Str255 holds one length byte and up to 255 bytes of text, with no terminator: "Gray" is
    // stored as 4 followed by its four letters.
    const size_t n = l.name.size() > 255 ? 255 : l.name.size();
    labelString[0] = static_cast<unsigned char>(n);
    std::memcpy(labelString + 1, l.name.data(), n);
  }
  return noErr;
}

}  // extern "C"
