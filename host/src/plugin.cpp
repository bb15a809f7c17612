// A loaded plug-in: what it registered, its instances, and calls by name.
#include <dlfcn.h>
#include <host/ascii.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/detail/plugin_impl.h"
#include "host/detail/registry.h"

namespace host {

namespace detail {

// The plug-in whose REALPluginMain is running; registrations outside of one are dropped. One
// REALPluginMain runs at a time (a plug-in's module-wide slots are filled there), and another
// thread's registration calls meanwhile are dropped too.
static std::recursive_mutex gLoadLock;
// Read and written under gLoadLock. The registration functions test tInPluginMain before this
// pointer, so a thread that is not inside RunPluginMain never reads it.
static LoadedPlugin::Impl *gRegistering = nullptr;
static thread_local bool tInPluginMain = false;

// The parsed declaration is what later lookups by name and argument count use. One that does not
// parse is noted in registrationErrors and the method left out; loading goes on.
void RegisterMethodRecord(REALmethodDefinition *record) {
  if (!tInPluginMain || !gRegistering || !record || !record->declaration) return;
  RegisteredMethod m;
  std::string error;
  if (!ParseDeclaration(record->declaration, &m.declaration, &error)) {
    gRegistering->registrationErrors.push_back(error);
    return;
  }
  m.function = record->function;
  gRegistering->globals.push_back(std::move(m));
}

void RegisterClassRecord(REALclassDefinition *record) {
  if (!record) return;
  // Written once: a record registered again (its module loaded again by path) is read meanwhile
  // by the instances of other threads.
  if (record->forSystemUse != kInstanceDataOffset) record->forSystemUse = kInstanceDataOffset;
  // The data offset is stored above this test, so a record registered outside REALPluginMain still
  // gets it, though its class is not listed.
  if (!tInPluginMain || !gRegistering) return;
  RegisteredClass c;
  c.name = record->name ? record->name : "";
  // The record is kept by pointer, not copied: NewInstance, ReleaseInstance and ClassData read it
  // later, so it must outlive the plug-in and its instances.
  c.record = record;
  for (uintptr_t i = 0; record->methods && i < record->methodCount; ++i) {
    const REALmethodDefinition &def = record->methods[i];
    RegisteredMethod m;
    std::string error;
    if (!def.declaration || !ParseDeclaration(def.declaration, &m.declaration, &error)) {
      gRegistering->registrationErrors.push_back(c.name + ": " +
                                                 (def.declaration ? error : "no declaration"));
      // Only this method is dropped; the class is still registered with the methods that parsed.
      continue;
    }
    m.function = def.function;
    c.methods.push_back(std::move(m));
  }
  gRegistering->classes.push_back(std::move(c));
}

void RegisterPluginVersionNumber(int32_t version) {
  if (tInPluginMain && gRegistering) gRegistering->pluginVersion = version;
}

}  // namespace detail

using namespace detail;

LoadedPlugin::Impl::Impl()
    : id([] {
        // Ids start at 1 and are not reused while the process runs. Relaxed order is enough, since
        // only uniqueness matters.
        static std::atomic<uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
      }()) {}

LoadedPlugin::LoadedPlugin() : impl_(std::make_unique<Impl>()) {}

LoadedPlugin::~LoadedPlugin() {
  // Shared instances go in reverse order of creation, and before the dlclose below, because their
  // destructors are the module's code. Releasing them also lowers liveInstances, so what remains
  // counts instances that callers still hold.
  for (auto it = impl_->shared.rbegin(); it != impl_->shared.rend(); ++it) ReleaseInstance(it->second);
  // Each copy left mapped makes every later load slower (the loader walks all of them), so a
  // copy goes with its plug-in; an instance still alive runs its code later, so it keeps it.
  if (impl_->ownCopy && impl_->liveInstances == 0) dlclose(impl_->ownCopy);
}

const std::vector<RegisteredMethod> &LoadedPlugin::Globals() const {
  return impl_->globals;
}
const std::vector<RegisteredClass> &LoadedPlugin::Classes() const {
  return impl_->classes;
}
const std::vector<std::string> &LoadedPlugin::RegistrationErrors() const {
  return impl_->registrationErrors;
}
int32_t LoadedPlugin::PluginVersion() const {
  return impl_->pluginVersion;
}

// A linear search in registration order: of two classes whose names differ only in ASCII case, the
// first is found. The pointer leads into the classes vector, so it holds only while that vector is
// unchanged.
const RegisteredClass *LoadedPlugin::FindClass(std::string_view name) const {
  for (const RegisteredClass &c : impl_->classes)
    if (EqualIgnoringAsciiCase(c.name, name)) return &c;
  return nullptr;
}

REALobject LoadedPlugin::NewInstance(const RegisteredClass &cls) {
  size_t size = kInstanceDataOffset + cls.record->dataSize;
  // One block holds the header and, from kInstanceDataOffset on, dataSize bytes for the plug-in.
  // It is zeroed, so the constructor finds its data all zero.
  auto *header = static_cast<InstanceHeader *>(std::calloc(1, size));
  if (!header) std::abort();
  header->record = cls.record;
  header->magic = kInstanceMagic;
  auto instance = reinterpret_cast<REALobject>(header);
  impl_->liveInstances.fetch_add(1, std::memory_order_relaxed);
  if (cls.record->constructor) cls.record->constructor(instance);
  return instance;
}

void LoadedPlugin::ReleaseInstance(REALobject instance) {
  if (!instance) return;
  auto *header = reinterpret_cast<InstanceHeader *>(instance);
  if (header->magic != kInstanceMagic) std::abort();  // not one of ours, or released twice
  if (header->record->destructor) header->record->destructor(instance);
  header->magic = 0;
  std::free(header);
  // Lowered last, so that the instance still counts as alive while its destructor runs in the
  // module.
  impl_->liveInstances.fetch_sub(1, std::memory_order_relaxed);
}

// The offset is the one RegisterClassRecord stored in the record. The instance is not checked
// against the class; the caller must pair them rightly.
void *LoadedPlugin::ClassData(REALobject instance, const RegisteredClass &cls) const {
  return reinterpret_cast<char *>(instance) + cls.record->forSystemUse;
}

REALobject LoadedPlugin::SharedInstance(std::string_view className) {
  // Held through the search and the construction, so two threads asking at once get the same
  // instance. The mutex is not recursive, so a class's constructor must not ask for a shared
  // instance of this plug-in.
  std::lock_guard<std::mutex> guard(impl_->lock);
  for (auto &entry : impl_->shared)
    if (EqualIgnoringAsciiCase(entry.first, className)) return entry.second;
  const RegisteredClass *cls = FindClass(className);
  if (!cls) return nullptr;
  REALobject instance = NewInstance(*cls);
  impl_->shared.emplace_back(cls->name, instance);
  return instance;
}

// For a caller that has already chosen the method: no lookup is done here, and the class is not
// used. Null error and fault pointers are replaced by locals, so Invoke always has somewhere to
// write.
bool LoadedPlugin::Call(REALobject instance, const RegisteredClass &, const RegisteredMethod &method,
                        std::span<Value> arguments, Value *result, std::string *error, CallFault *fault) {
  std::string ignored;
  CallFault unused = CallFault::kNone;
  return Invoke(*impl_, instance, method, arguments, result, error ? error : &ignored,
                fault ? fault : &unused);
}

// An empty class name means the global methods. Overloads are told apart by argument count alone,
// and the first that fits is called.
bool LoadedPlugin::Call(std::string_view className, std::string_view methodName, std::span<Value> arguments,
                        Value *result, std::string *error, CallFault *fault) {
  std::string ignored;
  if (!error) error = &ignored;
  CallFault unused = CallFault::kNone;
  if (!fault) fault = &unused;
  *fault = CallFault::kRequest;  // until the call is made
  const std::vector<RegisteredMethod> *methods = &impl_->globals;
  const RegisteredClass *cls = nullptr;
  if (!className.empty()) {
    cls = FindClass(className);
    if (!cls) {
      *error = "unknown class " + std::string(className);
      return false;
    }
    methods = &cls->methods;
  }
  // The hot path: no allocation until something is wrong.
  bool named = false;
  for (const RegisteredMethod &m : *methods) {
    if (!EqualIgnoringAsciiCase(m.declaration.name, methodName)) continue;
    named = true;
    if (m.declaration.parameters.size() != arguments.size()) continue;
    // A class method called by name runs on the class's shared instance, made at the first such
    // call; a global has none. The instance lock is free again before Invoke runs.
    REALobject instance = cls ? SharedInstance(cls->name) : nullptr;
    return Invoke(*impl_, instance, m, arguments, result, error, fault);
  }
  std::string shown = cls ? cls->name + "." + std::string(methodName) : std::string(methodName);
  if (!named) {
    *error = "unknown method " + shown;
    return false;
  }
  // Lists the counts that would have fitted: overloads of 1 and 2 parameters called with 3
  // arguments give "takes 1 or 2 arguments, not 3".
  std::string counts;
  for (const RegisteredMethod &m : *methods) {
    if (!EqualIgnoringAsciiCase(m.declaration.name, methodName)) continue;
    if (!counts.empty()) counts += " or ";
    counts += std::to_string(m.declaration.parameters.size());
  }
  *error = shown + " takes " + counts + " argument" + (counts == "1" ? "" : "s") + ", not " +
           std::to_string(arguments.size());
  return false;
}

// Null comes back only for a null main. Declarations that failed to parse do not fail the load;
// the caller finds them in RegistrationErrors.
std::unique_ptr<LoadedPlugin> RunPluginMain(REALPluginMainProc main, std::string *error) {
  if (!main) {
    if (error) *error = "no REALPluginMain";
    return nullptr;
  }
  std::unique_ptr<LoadedPlugin> plugin(new LoadedPlugin());
  std::lock_guard<std::recursive_mutex> guard(gLoadLock);
  // Saved for nesting: if plug-in A's main loads B on the same thread, the recursive lock lets it
  // in, B's registrations go to B, and A's resume afterwards. For an outermost call these are null
  // and false.
  LoadedPlugin::Impl *previous = gRegistering;
  const bool wasInMain = tInPluginMain;
  gRegistering = plugin->impl_.get();
  tInPluginMain = true;
  main(Resolver());
  gRegistering = previous;
  tInPluginMain = wasInMain;
  return plugin;
}

}  // namespace host
