// Values handed to and taken from registered methods; a String value owns one reference.
#include <host/strings.h>

#include "host/plugin.h"

namespace host {

Value::Value(Value &&o) noexcept
    : type(o.type), string(o.string), integer(o.integer), real(o.real), boolean(o.boolean), color(o.color) {
  o.string = nullptr;
  o.type = ValueType::Nothing;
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
    o.type = ValueType::Nothing;
  }
  return *this;
}

Value::~Value() {
  UnlockString(string);
}

Value Value::OfString(REALstring adopted) {
  Value v;
  v.type = ValueType::String;
  v.string = adopted;
  return v;
}
Value Value::OfUtf8(std::string_view utf8) {
  return OfString(NewUtf8String(utf8));
}
Value Value::OfInteger(int32_t x) {
  Value v;
  v.type = ValueType::Integer;
  v.integer = x;
  return v;
}
Value Value::OfDouble(double x) {
  Value v;
  v.type = ValueType::Double;
  v.real = x;
  return v;
}
Value Value::OfBoolean(uint8_t raw) {
  Value v;
  v.type = ValueType::Boolean;
  v.boolean = raw;
  return v;
}
Value Value::OfColor(uint32_t rgb) {
  Value v;
  v.type = ValueType::Color;
  v.color = rgb;
  return v;
}

}  // namespace host
