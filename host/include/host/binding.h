// Compiled calls of registered methods, as a host program compiled against the declarations
// makes them: the C++ function type is checked once against the method's declaration, and
// every call after that is a plain native call through the registered pointer.
//
//   std::string error;
//   auto format = host::Bind<REALstring(REALobject, double)>(*plugin, "CurrencyFormatter", "Format", &error);
//   if (!format) ... error says why
//   host::StringRef text = (*format)(instance, 1234.5);
//
// The C++ types: Integer int32_t, Double double, Boolean uint8_t (the raw byte), String
// REALstring, Color uint32_t, no result void; an instance method takes its REALobject first.
// String arguments are borrowed (the caller keeps its references); a String result is the
// caller's reference, held by the StringRef the call returns (nil when the method answers nil;
// the text is UTF-16 inside: read it with host::ToUtf8). A CompiledMethod is a pair of
// pointers, valid as long as its LoadedPlugin; it may be copied and called from any number of
// threads at once, each on an instance it alone uses (or with the caller's own lock).
#ifndef HOST_BINDING_H
#define HOST_BINDING_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "host/plugin.h"
#include "host/strings.h"

namespace host {

// Why a binding was refused: no such class (kUnknownClass); no method of that name or
// declaration, or none of that name with the binding's parameter count (kUnknownMethod); the
// method's declared types differ from the binding's C++ types (kMismatch).
enum class BindFault { kNone, kUnknownClass, kUnknownMethod, kMismatch };

namespace binding_detail {

template <class T>
constexpr bool kNoHostType = false;

// The declared type a C++ type stands for; kNothing for void. Any other type does not compile.
template <class T>
constexpr ValueType TypeOf() {
  if constexpr (std::is_same_v<T, int32_t>) {
    return ValueType::kInteger;
  } else if constexpr (std::is_same_v<T, double>) {
    return ValueType::kDouble;
  } else if constexpr (std::is_same_v<T, uint8_t>) {
    return ValueType::kBoolean;
  } else if constexpr (std::is_same_v<T, REALstring>) {
    return ValueType::kString;
  } else if constexpr (std::is_same_v<T, uint32_t>) {
    return ValueType::kColor;
  } else if constexpr (std::is_void_v<T>) {
    return ValueType::kNothing;
  } else {
    static_assert(!std::is_same_v<T, bool>, "a Boolean is the raw unsigned byte: bind it as uint8_t");
    static_assert(kNoHostType<T>, "no host type stands for this C++ type");
    return ValueType::kNothing;
  }
}

// A C++ signature as the checks see it.
struct Shape {
  bool instance = false;  // REALobject first
  std::vector<ValueType> parameters;
  ValueType result = ValueType::kNothing;
  int misplacedInstance = 0;  // 1-based position of a REALobject other than the first; 0 if none
};

template <class T>
constexpr bool kIsInstance = std::is_same_v<T, REALobject>;

template <class T>
constexpr ValueType ParameterType() {
  if constexpr (kIsInstance<T>) {
    return ValueType::kNothing;  // not a declared parameter; placed by Shape::instance
  } else {
    return TypeOf<T>();
  }
}

template <class R, class... A>
Shape ShapeOf(R (*)(A...)) {
  Shape s;
  s.result = TypeOf<R>();
  int position = 0;
  [[maybe_unused]] auto add = [&](bool instance, ValueType t) {
    ++position;
    if (!instance) {
      s.parameters.push_back(t);
    } else if (position == 1) {
      s.instance = true;
    } else if (s.misplacedInstance == 0) {
      s.misplacedInstance = position;
    }
  };
  (add(kIsInstance<A>, ParameterType<A>()), ...);
  return s;
}

// The registered method the signature binds to, checked; null and a one-line error when it
// does not match. className empty: a global method.
const RegisteredMethod *Find(const LoadedPlugin &plugin, std::string_view className,
                             std::string_view declarationOrName, const Shape &shape, std::string *error,
                             BindFault *fault);

}  // namespace binding_detail

template <class Signature>
class CompiledMethod;

template <class R, class... A>
class CompiledMethod<R(A...)> {
 public:
  using Pointer = R (*)(A...);
  // A String result's reference is the caller's; the holder gives it up.
  using Result = std::conditional_t<std::is_same_v<R, REALstring>, StringRef, R>;

  Result operator()(A... arguments) const {
    if constexpr (std::is_same_v<R, REALstring>) {
      return StringRef(function_(arguments...));
    } else {
      return function_(arguments...);
    }
  }
  Pointer Function() const { return function_; }
  const RegisteredMethod &Method() const { return *method_; }

 private:
  template <class S>
  friend std::optional<CompiledMethod<S>> Bind(const LoadedPlugin &, std::string_view, std::string_view,
                                               std::string *, BindFault *);
  CompiledMethod(const RegisteredMethod *method)
      : method_(method), function_(reinterpret_cast<Pointer>(method->function)) {}
  const RegisteredMethod *method_;
  Pointer function_;
};

// Binds the method of that class (empty: a global method) given by its declaration
// ("Format(value as Double) as String", compared as the host compares declarations) or by its
// name (of several, the one with the signature's parameter count). Nothing, a one-line error
// (error may be null) and *fault (when given; BindFault above) when no such method is
// registered or its declaration does not match the signature.
template <class Signature>
std::optional<CompiledMethod<Signature>> Bind(const LoadedPlugin &plugin, std::string_view className,
                                              std::string_view declarationOrName, std::string *error,
                                              BindFault *fault = nullptr) {
  std::string ignored;
  BindFault unused = BindFault::kNone;
  const RegisteredMethod *method = binding_detail::Find(
      plugin, className, declarationOrName, binding_detail::ShapeOf(static_cast<Signature *>(nullptr)),
      error ? error : &ignored, fault ? fault : &unused);
  if (!method) return std::nullopt;
  return CompiledMethod<Signature>(method);
}

}  // namespace host

#endif
