// Booleans, numbers, dates and data.
#include <cmath>
#include <cstring>

#include "mp/cf_types.h"

using namespace mp;

namespace {
// Wraps booleans, numbers, dates and byte data as opaque references. The two booleans are static
// objects shared by the whole process, while the other kinds are allocated on request, after
// CreationAllowed has agreed. Getters pass the reference through As with the expected type tag,
// and a mismatch yields false, zero or null.
BooleanObject gTrue(true);
BooleanObject gFalse(false);
}  // namespace

extern "C" {

// The step through Object * matters: a base can sit at a different address from its derived
// object, and references are read back as Object.
const CFBooleanRef kCFBooleanTrue = reinterpret_cast<CFBooleanRef>(static_cast<Object *>(&gTrue));
const CFBooleanRef kCFBooleanFalse = reinterpret_cast<CFBooleanRef>(static_cast<Object *>(&gFalse));

Boolean CFBooleanGetValue(CFBooleanRef b) {
  auto *v = As<BooleanObject>(b, kTypeBoolean);
  return v && v->value;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void *valuePtr) {
  const bool isFloat = type == kCFNumberFloat64Type || type == kCFNumberDoubleType;
  // Only 64-bit integers and doubles are accepted; other number types give null.
  if (!valuePtr || (!isFloat && type != kCFNumberSInt64Type) || !CreationAllowed()) return nullptr;
  auto *n = new Number();
  n->isFloat = isFloat;
  if (isFloat) {
    std::memcpy(&n->real, valuePtr, sizeof n->real);
  } else {
    std::memcpy(&n->integer, valuePtr, sizeof n->integer);
  }
  return reinterpret_cast<CFNumberRef>(static_cast<Object *>(n));
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void *valuePtr) {
  auto *n = As<Number>(number, kTypeNumber);
  if (!n || !valuePtr) return false;
  if (type == kCFNumberSInt64Type) {
    int64_t v = n->integer;
    bool exact = true;
    if (n->isFloat) {
      // The upper bound, 2^63, is excluded because it does not fit in int64_t, and casting an
      // unrepresentable double is undefined. NaN, infinities and out-of-range values store 0 and
      // return false.
      exact = std::isfinite(n->real) && n->real >= -9223372036854775808.0 && n->real < 9223372036854775808.0;
      v = exact ? static_cast<int64_t>(n->real) : 0;
      // A fraction is cut but reported: 2.5 stores 2 and returns false.
      exact = exact && static_cast<double>(v) == n->real;
    }
    std::memcpy(valuePtr, &v, sizeof v);
    return exact;
  }
  if (type == kCFNumberFloat64Type || type == kCFNumberDoubleType) {
    double v = n->isFloat ? n->real : static_cast<double>(n->integer);
    std::memcpy(valuePtr, &v, sizeof v);
    return n->isFloat || static_cast<int64_t>(v) == n->integer;
  }
  return false;
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
  auto *n = As<Number>(number, kTypeNumber);
  return n && n->isFloat;
}

CFDateRef CFDateCreate(CFAllocatorRef, CFAbsoluteTime at) {
  if (!CreationAllowed()) return nullptr;
  return reinterpret_cast<CFDateRef>(static_cast<Object *>(new Date(at)));
}

CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef date) {
  auto *d = As<Date>(date, kTypeDate);
  return d ? d->time : 0;
}

CFDataRef CFDataCreate(CFAllocatorRef, const uint8_t *bytes, CFIndex length) {
  // Null bytes are fine with length 0 and make an empty object.
  if (length < 0 || (!bytes && length > 0) || !CreationAllowed()) return nullptr;
  return reinterpret_cast<CFDataRef>(
      static_cast<Object *>(new Data(std::vector<uint8_t>(bytes, bytes + length))));
}

CFIndex CFDataGetLength(CFDataRef data) {
  auto *d = As<Data>(data, kTypeData);
  return d ? static_cast<CFIndex>(d->bytes.size()) : 0;
}

const uint8_t *CFDataGetBytePtr(CFDataRef data) {
  auto *d = As<Data>(data, kTypeData);
  // The pointer is into the object's own storage, so it must not outlive the object.
  return d ? d->bytes.data() : nullptr;
}

}  // extern "C"
