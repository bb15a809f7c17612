// Calls of registered methods by their declarations, through libffi: the call interface is
// prepared from the parsed parameter and result types, once per method.
#include <host/strings.h>

#include <cstring>
#include <utility>
#include <vector>

#include "host/detail/plugin_impl.h"

namespace host::detail {

// The libffi type has to agree in size with the Slot member that holds the same ValueType, because
// libffi reads the argument through it. kNothing leaves the switch and becomes void, which suits a
// method without a result.
static ffi_type *FfiType(ValueType t) {
  switch (t) {
    case ValueType::kString:
      return &ffi_type_pointer;
    case ValueType::kInteger:
      return &ffi_type_sint32;
    case ValueType::kDouble:
      return &ffi_type_double;
    case ValueType::kBoolean:
      return &ffi_type_uint8;
    case ValueType::kColor:
      return &ffi_type_uint32;
    case ValueType::kNothing:
      break;
  }
  return &ffi_type_void;
}

// Storage for one argument. All members of a union start at the same address, so the address of
// the slot serves whatever type the call interface names.
union Slot {
  int32_t integer;
  double real;
  uint8_t boolean;
  uint32_t color;
  void *pointer;
};
// libffi widens integer results narrower than ffi_arg to a whole ffi_arg, so those are read
// through integral and cast down, not through a member of their own size.
union Returned {
  ffi_arg integral;
  double real;
  void *pointer;
};

static CallInterface *Prepare(LoadedPlugin::Impl &impl, const RegisteredMethod &method, bool instance);

// The method this thread called last and its interface: a loop calls one method over and over.
// An interface stays until its plug-in goes, and a plug-in's id is never reused.
struct LastCall {
  uint64_t plugin;
  const RegisteredMethod *method;
  CallInterface *interface;
};
// Starts zeroed, and a null method equals no method's address, so a thread's first call goes to
// Prepare.
static thread_local LastCall tLastCall;

static CallInterface *InterfaceFor(LoadedPlugin::Impl &impl, const RegisteredMethod &method, bool instance) {
  LastCall &last = tLastCall;
  // Hits skip the lock. Neither this test nor the map in Prepare looks at instance, so a method
  // must be called either with an object each time or without one each time.
  if (last.plugin == impl.id && last.method == &method) return last.interface;
  CallInterface *ci = Prepare(impl, method, instance);
  if (ci) last = LastCall{impl.id, &method, ci};
  return ci;
}

static CallInterface *Prepare(LoadedPlugin::Impl &impl, const RegisteredMethod &method, bool instance) {
  std::lock_guard<std::mutex> guard(impl.lock);
  // A failed preparation leaves this entry null, so the next call tries again.
  std::unique_ptr<CallInterface> &slot = impl.interfaces[&method];
  if (slot) return slot.get();
  auto ci = std::make_unique<CallInterface>();
  if (instance) ci->types.push_back(&ffi_type_pointer);
  for (ValueType t : method.declaration.parameters) ci->types.push_back(FfiType(t));
  // The cif keeps the pointer to the types array, so the vector lives beside it in CallInterface
  // and must not change afterwards.
  if (ffi_prep_cif(&ci->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(ci->types.size()),
                   FfiType(method.declaration.result), ci->types.data()) != FFI_OK)
    return nullptr;
  slot = std::move(ci);
  return slot.get();
}

// Every false return comes before ffi_call, with *fault and *error set and *result untouched.
// error and fault must not be null; result may be.
bool Invoke(LoadedPlugin::Impl &impl, REALobject instance, const RegisteredMethod &method,
            std::span<Value> arguments, Value *result, std::string *error, CallFault *fault) {
  const Declaration &d = method.declaration;
  *fault = CallFault::kNone;
  if (arguments.size() != d.parameters.size()) {
    *fault = CallFault::kRequest;
    *error = d.name + " takes " + std::to_string(d.parameters.size()) + " argument" +
             (d.parameters.size() == 1 ? "" : "s") + ", not " + std::to_string(arguments.size());
    return false;
  }
  CallInterface *ci = InterfaceFor(impl, method, instance != nullptr);
  if (!ci) {
    *fault = CallFault::kSystem;
    *error = "cannot prepare a call of " + d.text;
    return false;
  }
  // Up to 16 parameters need no heap. With 17, the vectors take over: 17 slots and 18 pointers,
  // the extra one for the object.
  constexpr size_t kMaxInline = 16;
  Slot inlineSlots[kMaxInline];
  void *inlineValues[kMaxInline + 1];
  std::vector<Slot> moreSlots;
  std::vector<void *> moreValues;
  Slot *slots = inlineSlots;
  void **values = inlineValues;
  if (d.parameters.size() > kMaxInline) {
    moreSlots.resize(d.parameters.size());
    moreValues.resize(d.parameters.size() + 1);
    slots = moreSlots.data();
    values = moreValues.data();
  }
  // libffi wants the address of each argument's value, so the object pointer needs a variable of
  // its own.
  void *self = instance;
  size_t first = 0;
  if (instance) values[first++] = &self;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const Value &a = arguments[i];
    ValueType want = d.parameters[i];
    Slot &s = slots[i];
    // cppcheck-suppress memsetClassFloat ; all-zero bits are 0.0 in IEEE 754
    std::memset(&s, 0, sizeof s);
    if (a.type == want) {
      switch (want) {
        case ValueType::kString:
          s.pointer = a.string;
          break;
        case ValueType::kInteger:
          s.integer = a.integer;
          break;
        case ValueType::kDouble:
          s.real = a.real;
          break;
        case ValueType::kBoolean:
          s.boolean = a.boolean;
          break;
        case ValueType::kColor:
          s.color = a.color;
          break;
        case ValueType::kNothing:
          break;
      }
    } else if (want == ValueType::kDouble && a.type == ValueType::kInteger) {
      // The one conversion made: 7 passes as 7.0, while a double for an integer parameter is
      // refused.
      s.real = a.integer;
    } else {
      *fault = CallFault::kRequest;
      *error = "argument " + std::to_string(i + 1) + " of " + d.name + " must be " + TypeName(want) +
               ", not " + TypeName(a.type);
      return false;
    }
    // With an object, argument 0 lands in values[1].
    values[first + i] = &s;
  }
  Returned returned;
  // cppcheck-suppress memsetClassFloat ; all-zero bits are 0.0 in IEEE 754
  std::memset(&returned, 0, sizeof returned);
  // Nothing checks the function's real signature; it must match the declaration, with the object
  // first if there is one.
  ffi_call(&ci->cif, reinterpret_cast<void (*)()>(method.function), &returned, values);
  Value out;
  out.type = d.result;
  switch (d.result) {
    case ValueType::kString:
      out.string = static_cast<REALstring>(returned.pointer);  // the method's reference is ours now
      break;
    case ValueType::kInteger:
      // Narrowing undoes the widening: a returned -1 is -1 again.
      out.integer = static_cast<int32_t>(returned.integral);
      break;
    case ValueType::kDouble:
      out.real = returned.real;
      break;
    case ValueType::kBoolean:
      out.boolean = static_cast<uint8_t>(returned.integral);
      break;
    case ValueType::kColor:
      out.color = static_cast<uint32_t>(returned.integral);
      break;
    case ValueType::kNothing:
      break;
  }
  if (result) *result = std::move(out);
  return true;
}

}  // namespace host::detail
