/*
 * Turns a host value into text, either bare for reading or as JSON fields. Both forms switch on
 * the value's type and share DoubleText and ColorText, so a number or colour is spelled alike in
 * each. JsonLine wraps the fields of JsonValueFields, which has no braces of its own, into a whole
 * object.
 */
#include "printers.h"

#include <host/strings.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "display_text.h"

namespace rbhost {

std::string DoubleText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  char buf[32];
  // to_chars writes no terminating zero, so the string's end comes from r.ptr. The shortest form
  // of a double takes at most 24 characters, which fits the buffer.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Only the low 24 bits count: 0x01FF8000 gives &cFF8000.
std::string ColorText(uint32_t rgb) {
  char buf[16];
  (void)std::snprintf(buf, sizeof buf, "&c%06X", rgb & 0xFFFFFFu);
  return buf;
}

std::string PlainValue(const host::Value &v, bool showNil) {
  switch (v.type) {
    case host::ValueType::kString:
      if (v.string == nullptr && showNil) return "(nil)";
      return host::ToUtf8(v.string);
    case host::ValueType::kInteger:
      return std::to_string(v.integer);
    case host::ValueType::kDouble:
      return DoubleText(v.real);
    case host::ValueType::kBoolean:
      return v.boolean ? "True" : "False";
    case host::ValueType::kColor:
      return ColorText(v.color);
    case host::ValueType::kNothing:
      break;
  }
  return "";
}

// The fields come without braces so that a caller can put its own before and after them. A nil
// string has an empty "value" and length 0 like an empty one; only "nil" tells them apart.
std::string JsonValueFields(const host::Value &v) {
  std::string out = "\"type\":" + JsonString(host::TypeName(v.type)) + ",\"value\":";
  switch (v.type) {
    case host::ValueType::kString: {
      out += JsonString(host::ToUtf8(v.string));
      out += ",\"nil\":";
      out += v.string ? "false" : "true";
      out += ",\"encoding\":";
      uint32_t e = host::Encoding(v.string);
      out += e == kREALEncodingNone ? "null" : std::to_string(e);
      out += ",\"length\":" + std::to_string(v.string ? v.string->length : 0);
      break;
    }
    case host::ValueType::kInteger:
      out += std::to_string(v.integer);
      break;
    case host::ValueType::kDouble:
      // JSON has no NaN or infinity: those are given as the host's text for them.
      out += std::isfinite(v.real) ? DoubleText(v.real) : JsonString(DoubleText(v.real));
      break;
    case host::ValueType::kBoolean:
      out += v.boolean ? "true" : "false";
      out += ",\"raw\":" + std::to_string(v.boolean);
      break;
    case host::ValueType::kColor:
      out += JsonString(ColorText(v.color));
      break;
    case host::ValueType::kNothing:
      out += "null";
      break;
  }
  return out;
}

std::string JsonLine(std::string_view call, const host::Value &v) {
  return "{\"call\":" + JsonString(call) + "," + JsonValueFields(v) + "}";
}

}  // namespace rbhost
