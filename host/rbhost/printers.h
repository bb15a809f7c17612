// How rbhost shows values: plain text, and one JSON object per line.
#ifndef RBHOST_PRINTERS_H
#define RBHOST_PRINTERS_H

#include <host/plugin.h>

#include <string>
#include <string_view>

namespace rbhost {

std::string DoubleText(double v);     // shortest text that reads back the same; NaN, INF, -INF
std::string ColorText(uint32_t rgb);  // &cRRGGBB
// A nil string: "(nil)" with showNil, else empty as an empty string is.
std::string PlainValue(const host::Value &v, bool showNil = false);
// {"call":..., "type":..., "value":..., and nil/encoding/length for strings, raw for Booleans}
std::string JsonValueFields(const host::Value &v);
std::string JsonLine(std::string_view call, const host::Value &v);

}  // namespace rbhost

#endif
