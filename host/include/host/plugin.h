// Loading a plug-in, its registrations, instances and calls of registered methods.
//
// Threads: any number of threads may call everything here at once. One LoadedPlugin may be
// shared: its registrations never change after the load, SharedInstance makes each class's
// instance once however many threads ask, and Call and the compiled bindings may run on any
// thread. An instance (shared or one's own) and a Value are used by one thread at a time unless
// the caller synchronises (the plug-in's instances keep state); either may be handed to another
// thread. Loads run their REALPluginMain one at a time.
//
// Errors: functions that can fail answer null or false and, when error is not null, a one-line
// message in English (no newline) naming what is wrong; an optional fault code beside it says
// which kind of failure it was, for a program to branch on. Texts are UTF-8.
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

// The host's version as "REALGetRBVersion" answers it (default 5.5). Set it before loading: a
// plug-in reads it in its REALPluginMain (below 5.5 the locale plug-in registers no classes).
void SetHostVersion(double version);
double HostVersion();

// The resolver handed to REALPluginMain: an entry's exact name to its address, null for a name
// the host does not have. Valid for the life of the process.
REALResolver Resolver();

enum class ValueType { kString, kInteger, kDouble, kBoolean, kColor, kNothing };
// A type's name as declarations write it ("String", "Integer", ...; compared without case);
// nothing for another name. TypeName gives the name back (a static text).
std::optional<ValueType> ParseTypeName(std::string_view name);
const char *TypeName(ValueType t);

// An argument or a result. A String value owns one reference to its string (nil is allowed and
// means the empty string) and gives it up when destroyed; OfString adopts the caller's
// reference, OfUtf8 makes a new string tagged UTF-8. Movable, not copyable.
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
// ParseDeclaration: false and a one-line reason when the text is not one (out untouched then).
struct Declaration {
  std::string name;
  std::vector<std::string> parameterNames;
  std::vector<ValueType> parameters;
  ValueType result = ValueType::kNothing;
  std::string text;  // as registered
};
bool ParseDeclaration(std::string_view text, Declaration *out, std::string *error);

// What a plug-in registered. They live as long as their LoadedPlugin, and never change.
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
// Why a load failed: nothing at the path (kNotFound); a file that is not a plug-in module, or
// one without a REALPluginMain function (kNotAPlugin); the system refused (kSystem: the file
// cannot be opened, no temporary copy can be made).
enum class LoadFault { kNone, kNotFound, kNotAPlugin, kSystem };

class LoadedPlugin {
 public:
  struct Impl;  // the runtime's own
  // Destroys the shared instances. A module loaded by path stays loaded; a private copy is
  // unloaded when no instance made by NewInstance is left alive.
  ~LoadedPlugin();
  // In the order of registration. FindClass: null when no class has that name (compared
  // without case).
  const std::vector<RegisteredMethod> &Globals() const;
  const std::vector<RegisteredClass> &Classes() const;
  const RegisteredClass *FindClass(std::string_view name) const;
  // Declarations the host could not parse, one line each; such methods are not registered.
  const std::vector<std::string> &RegistrationErrors() const;
  // What the plug-in announced through "RegisterPluginVersion" (0: nothing).
  int32_t PluginVersion() const;

  // Calls the method of that name whose parameter count matches (className empty: global; a
  // class's method runs on its shared instance). Arguments are converted to the declared types
  // (an Integer where a Double is declared); the arguments keep their references. *result
  // receives the result (a String result owns its reference; nil when the method answered nil).
  // On an unknown method or class, a count or type mismatch: false and a one-line error, and
  // *fault (when given) says whether the request or the system was at fault. The second form
  // calls a method of cls on the caller's instance. Both are the interpreted path (libffi);
  // host::Bind (<host/binding.h>) is the compiled one.
  bool Call(std::string_view className, std::string_view methodName, std::span<Value> arguments,
            Value *result, std::string *error, CallFault *fault = nullptr);
  bool Call(REALobject instance, const RegisteredClass &cls, const RegisteredMethod &method,
            std::span<Value> arguments, Value *result, std::string *error, CallFault *fault = nullptr);

  // The one instance per class used by Call(className, ...): made on first use (once, whatever
  // the threads), destroyed with the LoadedPlugin; null for an unknown class. Use it from one
  // thread at a time.
  REALobject SharedInstance(std::string_view className);
  // Instances of one's own: the constructor runs at creation, the destructor at release. Each
  // NewInstance is given back once with ReleaseInstance (nil is ignored; another pointer, or
  // one released twice, aborts). An instance takes the settings in force when it first reads
  // each value (a CurrencyFormatter keeps its locale's symbol and formats from then on).
  REALobject NewInstance(const RegisteredClass &cls);
  void ReleaseInstance(REALobject instance);
  // The instance's class data, at the offset the host wrote into the class record.
  void *ClassData(REALobject instance, const RegisteredClass &cls) const;

 private:
  friend std::unique_ptr<LoadedPlugin> RunPluginMain(REALPluginMainProc, std::string *);
  friend std::unique_ptr<LoadedPlugin> LoadPlugin(const std::string &, bool, std::string *, LoadFault *);
  std::unique_ptr<Impl> impl_;
  LoadedPlugin();
};

// Runs an entry point (linked in, or found in a module) and keeps what it registers; null and
// "no REALPluginMain" for a null one. The caller owns the result.
std::unique_ptr<LoadedPlugin> RunPluginMain(REALPluginMainProc main, std::string *error);
// dlopen the module and run its REALPluginMain; the caller owns the result. The same path
// loaded again is the same module, whose entry runs again. freshCopy: load a private copy of
// the file so that its process-wide slots start empty; the copy goes with the LoadedPlugin, so
// nothing taken from it (a bound method, a registered record) may outlive that. On failure:
// null, a one-line error, and *fault (when given) the kind (LoadFault above).
std::unique_ptr<LoadedPlugin> LoadPlugin(const std::string &path, bool freshCopy, std::string *error,
                                         LoadFault *fault = nullptr);

// Where rbhost finds the plug-in when no --plugin is given: lib/rbhost/LocalePlugin.so beside
// the runtime library's own file, wherever the program is.
std::string DefaultPluginPath();

}  // namespace host

#endif
