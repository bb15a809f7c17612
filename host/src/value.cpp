// Values handed to and taken from registered methods; a String value owns one reference.
#include <host/strings.h>

#include "host/plugin.h"

namespace host {

Value::Value(Value &&o) noexcept
    : type(o.type), string(o.string), integer(o.integer), real(o.real), boolean(o.boolean), color(o.color) {
  o.string = nullptr;
  o.type = ValueType::kNothing;
}

Value &Value::operator=(Value &&o) noexcept {
  if (this != &o) {
    UnlockString(string);
    type = o.type;
    string = o.string;
    integer = o.integer;
    real = o.real;
    boolean = o.boolean;
    color = o.color;
    o.string = nullptr;
    o.type = ValueType::kNothing;
  }
  return *this;
}

Value::~Value() {
  UnlockString(string);
}

Value Value::OfString(REALstring adopted) {
  Value v;
  v.type = ValueType::kString;
  v.string = adopted;
  return v;
}
Value Value::OfUtf8(std::string_view utf8) {
  return OfString(NewUtf8String(utf8));
}
namespace {
// A value of one plain type: the type tag and the one field that type uses.
template <typename T>
Value Holding(ValueType type, T Value::*field, T x) {
  Value v;
  v.type = type;
  v.*field = x;
  return v;
}
}  // namespace
Value Value::OfInteger(int32_t x) {
  return Holding(ValueType::kInteger, &Value::integer, x);
}
Value Value::OfDouble(double x) {
  return Holding(ValueType::kDouble, &Value::real, x);
}
Value Value::OfBoolean(uint8_t raw) {
  return Holding(ValueType::kBoolean, &Value::boolean, raw);
}
Value Value::OfColor(uint32_t rgb) {
  return Holding(ValueType::kColor, &Value::color, rgb);
}

}  // namespace host
