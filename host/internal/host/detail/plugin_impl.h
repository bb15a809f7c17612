// What a loaded plug-in keeps: its registrations, its shared instances, prepared call interfaces.
#ifndef HOST_DETAIL_PLUGIN_IMPL_H
#define HOST_DETAIL_PLUGIN_IMPL_H

#include <ffi.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/plugin.h"

namespace host {

// One prepared libffi call interface per registered method, made on its first call.
struct CallInterface {
  ffi_cif cif;
  std::vector<ffi_type *> types;
};

// What registration filled stays as it is from then on, so any thread reads it with no lock; the
// shared instances and the call interfaces are made on first use, under the lock.
struct LoadedPlugin::Impl {
  Impl();
  const uint64_t id;  // never reused, so a thread's cache cannot take a later plug-in for this one
  std::mutex lock;
  std::vector<RegisteredMethod> globals;
  std::vector<RegisteredClass> classes;
  std::vector<std::string> registrationErrors;
  int32_t pluginVersion = 0;
  std::vector<std::pair<std::string, REALobject>> shared;  // in order of creation
  std::unordered_map<const RegisteredMethod *, std::unique_ptr<CallInterface>> interfaces;
  // A private copy of the module, unloaded with the plug-in when no instance of it is left;
  // null for a module shared by path or linked in, which stays.
  void *ownCopy = nullptr;
  std::atomic<long> liveInstances{0};
};

namespace detail {
// The instance header before the class data.
struct InstanceHeader {
  const REALclassDefinition *record;
  uint64_t magic;
};
constexpr uint64_t kInstanceMagic = 0x52424F424A454354ull;

bool Invoke(LoadedPlugin::Impl &impl, REALobject instance, const RegisteredMethod &method,
            std::span<Value> arguments, Value *result, std::string *error, CallFault *fault);
}  // namespace detail

}  // namespace host

#endif
