// Calls of registered methods by their declarations, through libffi: the call interface is
// prepared from the parsed parameter and result types, once per method.
#include <host/strings.h>

#include <cstring>
#include <utility>
#include <vector>

#include "plugin_impl.h"

namespace host::detail {

static ffi_type *FfiType(ValueType t) {
  switch (t) {
    case ValueType::String:
      return &ffi_type_pointer;
    case ValueType::Integer:
      return &ffi_type_sint32;
    case ValueType::Double:
      return &ffi_type_double;
    case ValueType::Boolean:
      return &ffi_type_uint8;
    case ValueType::Color:
      return &ffi_type_uint32;
    case ValueType::Nothing:
      break;
  }
  return &ffi_type_void;
}

union Slot {
  int32_t integer;
  double real;
  uint8_t boolean;
  uint32_t color;
  void *pointer;
};
union Returned {
  ffi_arg integral;
  double real;
  void *pointer;
};

namespace {

// The C type of each host type, how it is read from a slot and stored as a result.
template <ValueType T>
struct CType;
template <>
struct CType<ValueType::String> {
  using type = REALstring;
  static type From(const Slot &s) { return static_cast<REALstring>(s.pointer); }
  static void Store(Returned *r, type v) { r->pointer = v; }
};
template <>
struct CType<ValueType::Integer> {
  using type = int32_t;
  static type From(const Slot &s) { return s.integer; }
  static void Store(Returned *r, type v) { r->integral = static_cast<ffi_arg>(v); }
};
template <>
struct CType<ValueType::Double> {
  using type = double;
  static type From(const Slot &s) { return s.real; }
  static void Store(Returned *r, type v) { r->real = v; }
};
template <>
struct CType<ValueType::Boolean> {
  using type = uint8_t;
  static type From(const Slot &s) { return s.boolean; }
  static void Store(Returned *r, type v) { r->integral = v; }
};
template <>
struct CType<ValueType::Color> {
  using type = uint32_t;
  static type From(const Slot &s) { return s.color; }
  static void Store(Returned *r, type v) { r->integral = v; }
};
template <>
struct CType<ValueType::Nothing> {
  using type = void;
};

// The function cast back to the very type it was registered with, and called.
template <bool Instance, ValueType Result, ValueType... Params, size_t... I>
void CallAs(REALproc function, void *self, const Slot *arguments, Returned *result,
            std::index_sequence<I...>) {
  using R = typename CType<Result>::type;
  if constexpr (Instance) {
    auto f = reinterpret_cast<R (*)(REALobject, typename CType<Params>::type...)>(function);
    if constexpr (Result == ValueType::Nothing) {
      f(static_cast<REALobject>(self), CType<Params>::From(arguments[I])...);
    } else {
      CType<Result>::Store(result, f(static_cast<REALobject>(self), CType<Params>::From(arguments[I])...));
    }
  } else {
    auto f = reinterpret_cast<R (*)(typename CType<Params>::type...)>(function);
    if constexpr (Result == ValueType::Nothing) {
      f(CType<Params>::From(arguments[I])...);
    } else {
      CType<Result>::Store(result, f(CType<Params>::From(arguments[I])...));
    }
  }
}
template <bool Instance, ValueType Result, ValueType... Params>
void Call(REALproc function, void *self, const Slot *arguments, Returned *result) {
  CallAs<Instance, Result, Params...>(function, self, arguments, result,
                                      std::make_index_sequence<sizeof...(Params)>{});
}

struct DirectSignature {
  bool instance;
  ValueType result;
  std::vector<ValueType> parameters;
  DirectCall call;
};

constexpr ValueType kS = ValueType::String, kI = ValueType::Integer, kD = ValueType::Double,
                    kB = ValueType::Boolean, kC = ValueType::Color, kN = ValueType::Nothing;

// No parameter or one of any type, with or without an instance, any result; and the
// three-argument currency Format. Everything else goes through libffi.
template <bool Instance, ValueType Result>
void AddShapes(std::vector<DirectSignature> *table) {
  table->push_back({Instance, Result, {}, &Call<Instance, Result>});
  table->push_back({Instance, Result, {kS}, &Call<Instance, Result, kS>});
  table->push_back({Instance, Result, {kI}, &Call<Instance, Result, kI>});
  table->push_back({Instance, Result, {kD}, &Call<Instance, Result, kD>});
  table->push_back({Instance, Result, {kB}, &Call<Instance, Result, kB>});
  table->push_back({Instance, Result, {kC}, &Call<Instance, Result, kC>});
}
template <bool Instance>
void AddResults(std::vector<DirectSignature> *table) {
  AddShapes<Instance, kS>(table);
  AddShapes<Instance, kI>(table);
  AddShapes<Instance, kD>(table);
  AddShapes<Instance, kB>(table);
  AddShapes<Instance, kC>(table);
  AddShapes<Instance, kN>(table);
}

DirectCall FindDirect(const Declaration &d, bool instance) {
  static const std::vector<DirectSignature> table = [] {
    std::vector<DirectSignature> t;
    AddResults<true>(&t);
    AddResults<false>(&t);
    t.push_back({true, kS, {kD, kS, kS}, &Call<true, kS, kD, kS, kS>});
    return t;
  }();
  for (const DirectSignature &s : table)
    if (s.instance == instance && s.result == d.result && s.parameters == d.parameters) return s.call;
  return nullptr;
}

}  // namespace

static CallInterface *Prepare(LoadedPlugin::Impl &impl, const RegisteredMethod &method, bool instance);

static CallInterface *InterfaceFor(LoadedPlugin::Impl &impl, const RegisteredMethod &method, bool instance) {
  if (impl.lastMethod == &method) return impl.lastInterface;
  CallInterface *ci = Prepare(impl, method, instance);
  if (ci) {
    impl.lastMethod = &method;
    impl.lastInterface = ci;
  }
  return ci;
}

static CallInterface *Prepare(LoadedPlugin::Impl &impl, const RegisteredMethod &method, bool instance) {
  std::unique_ptr<CallInterface> &slot = impl.interfaces[&method];
  if (slot) return slot.get();
  auto ci = std::make_unique<CallInterface>();
  ci->direct = FindDirect(method.declaration, instance);
  if (ci->direct) {
    slot = std::move(ci);
    return slot.get();
  }
  if (instance) ci->types.push_back(&ffi_type_pointer);
  for (ValueType t : method.declaration.parameters) ci->types.push_back(FfiType(t));
  if (ffi_prep_cif(&ci->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(ci->types.size()),
                   FfiType(method.declaration.result), ci->types.data()) != FFI_OK)
    return nullptr;
  slot = std::move(ci);
  return slot.get();
}

bool Invoke(LoadedPlugin::Impl &impl, REALobject instance, const RegisteredMethod &method,
            std::span<Value> arguments, Value *result, std::string *error) {
  const Declaration &d = method.declaration;
  if (arguments.size() != d.parameters.size()) {
    *error = d.name + " takes " + std::to_string(d.parameters.size()) + " argument" +
             (d.parameters.size() == 1 ? "" : "s") + ", not " + std::to_string(arguments.size());
    return false;
  }
  CallInterface *ci = InterfaceFor(impl, method, instance != nullptr);
  if (!ci) {
    *error = "cannot prepare a call of " + d.text;
    return false;
  }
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
        case ValueType::String:
          s.pointer = a.string;
          break;
        case ValueType::Integer:
          s.integer = a.integer;
          break;
        case ValueType::Double:
          s.real = a.real;
          break;
        case ValueType::Boolean:
          s.boolean = a.boolean;
          break;
        case ValueType::Color:
          s.color = a.color;
          break;
        case ValueType::Nothing:
          break;
      }
    } else if (want == ValueType::Double && a.type == ValueType::Integer) {
      s.real = a.integer;
    } else {
      *error = "argument " + std::to_string(i + 1) + " of " + d.name + " must be " + TypeName(want) +
               ", not " + TypeName(a.type);
      return false;
    }
    values[first + i] = &s;
  }
  Returned returned;
  // cppcheck-suppress memsetClassFloat ; all-zero bits are 0.0 in IEEE 754
  std::memset(&returned, 0, sizeof returned);
  if (ci->direct) {
    ci->direct(method.function, self, slots, &returned);
  } else {
    ffi_call(&ci->cif, reinterpret_cast<void (*)()>(method.function), &returned, values);
  }
  Value out;
  out.type = d.result;
  switch (d.result) {
    case ValueType::String:
      out.string = static_cast<REALstring>(returned.pointer);  // the method's reference is ours now
      break;
    case ValueType::Integer:
      out.integer = static_cast<int32_t>(returned.integral);
      break;
    case ValueType::Double:
      out.real = returned.real;
      break;
    case ValueType::Boolean:
      out.boolean = static_cast<uint8_t>(returned.integral);
      break;
    case ValueType::Color:
      out.color = static_cast<uint32_t>(returned.integral);
      break;
    case ValueType::Nothing:
      break;
  }
  if (result) *result = std::move(out);
  return true;
}

}  // namespace host::detail
