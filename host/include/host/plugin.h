// Loading a plug-in, its registrations, instances and calls of registered methods.
#ifndef HOST_PLUGIN_H
#define HOST_PLUGIN_H

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host_interface.h"

namespace host {

// The host's version as "REALGetRBVersion" answers it (default 5.5).
void SetHostVersion(double version);
double HostVersion();

// The resolver handed to REALPluginMain.
REALResolver Resolver();

enum class ValueType { kString, kInteger, kDouble, kBoolean, kColor, kNothing };
std::optional<ValueType> ParseTypeName(std::string_view name);  // "String", "Integer", ...
const char *TypeName(ValueType t);

// An argument or a result. A String value owns one reference to its string.
struct Value {
  ValueType type = ValueType::kNothing;
  REALstring string = nullptr;
  int32_t integer = 0;  // Integer
  double real = 0;      // Double
  uint8_t boolean = 0;  // Boolean: the raw byte
  uint32_t color = 0;   // Color: 0x00RRGGBB
  Value() = default;
  Value(const Value &) = delete;
  Value &operator=(const Value &) = delete;
  Value(Value &&o) noexcept;
  Value &operator=(Value &&o) noexcept;
  ~Value();
  static Value OfString(REALstring adopted);
  static Value OfUtf8(std::string_view utf8);
  static Value OfInteger(int32_t v);
  static Value OfDouble(double v);
  static Value OfBoolean(uint8_t raw);
  static Value OfColor(uint32_t rgb);
};

// A parsed declaration: "Name(a as T, b as U) as R", parameters and result optional.
struct Declaration {
  std::string name;
  std::vector<std::string> parameterNames;
  std::vector<ValueType> parameters;
  ValueType result = ValueType::kNothing;
  std::string text;  // as registered
};
bool ParseDeclaration(std::string_view text, Declaration *out, std::string *error);

struct RegisteredMethod {
  Declaration declaration;
  REALproc function = nullptr;
};
struct RegisteredClass {
  std::string name;
  REALclassDefinition *record = nullptr;
  std::vector<RegisteredMethod> methods;
};

// Why a call did not happen: the caller asked for what is not there or passed the wrong
// arguments (kRequest), or the runtime could not make the call (kSystem).
enum class CallFault { kNone, kRequest, kSystem };

class LoadedPlugin {
 public:
  struct Impl;  // the runtime's own
  // Destroys the shared instances. A module loaded by path stays loaded; a private copy is
  // unloaded when no instance made by NewInstance is left alive.
  ~LoadedPlugin();
  const std::vector<RegisteredMethod> &Globals() const;
  const std::vector<RegisteredClass> &Classes() const;
  const RegisteredClass *FindClass(std::string_view name) const;  // names compare without case
  // Declarations the host could not parse, one line each; such methods are not registered.
  const std::vector<std::string> &RegistrationErrors() const;
  // What the plug-in announced through "RegisterPluginVersion" (0: nothing).
  int32_t PluginVersion() const;

  // Calls the method of that name whose parameter count matches (className empty: global).
  // Arguments are converted to the declared types (an Integer where a Double is declared).
  // On an unknown method or class, a count or type mismatch: false and a one-line error, and
  // *fault (when given) says whether the request or the system was at fault.
  bool Call(std::string_view className, std::string_view methodName, std::span<Value> arguments,
            Value *result, std::string *error, CallFault *fault = nullptr);
  bool Call(REALobject instance, const RegisteredClass &cls, const RegisteredMethod &method,
            std::span<Value> arguments, Value *result, std::string *error, CallFault *fault = nullptr);

  // The one instance per class used by Call(className, ...): made on first use.
  REALobject SharedInstance(std::string_view className);
  // Instances of one's own: the constructor runs at creation, the destructor at release.
  REALobject NewInstance(const RegisteredClass &cls);
  void ReleaseInstance(REALobject instance);
  void *ClassData(REALobject instance, const RegisteredClass &cls) const;

 private:
  friend std::unique_ptr<LoadedPlugin> RunPluginMain(REALPluginMainProc, std::string *);
  friend std::unique_ptr<LoadedPlugin> LoadPlugin(const std::string &, bool, std::string *);
  std::unique_ptr<Impl> impl_;
  LoadedPlugin();
};

// Runs an entry point (linked in, or found in a module) and keeps what it registers.
std::unique_ptr<LoadedPlugin> RunPluginMain(REALPluginMainProc main, std::string *error);
// dlopen the module and run its REALPluginMain. freshCopy: load a private copy of the file so
// that its process-wide slots start empty; the copy goes with the LoadedPlugin, so nothing
// taken from it (a bound method, a registered record) may outlive that. On failure: null and a one-line
// error.
std::unique_ptr<LoadedPlugin> LoadPlugin(const std::string &path, bool freshCopy, std::string *error);

// Where rbhost finds the plug-in when no --plugin is given.
std::string DefaultPluginPath();

}  // namespace host

#endif
