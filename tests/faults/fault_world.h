// Shared ground of the fault tests: the user settings the runs are written for, and a
// registered method called on an instance of one's own.
#ifndef FAULT_TESTS_FAULT_WORLD_H
#define FAULT_TESTS_FAULT_WORLD_H

#include <host/plugin.h>

#include <string>
#include <vector>

#include "plugin_test_support.h"

namespace faults {

// Every user-defaults key the plug-in reads, with US values.
std::vector<plugin_test::DefaultsEntry> UsDefaults();

// Calls className.method (global when className is empty) with those arguments, on a new
// instance that is released before returning. False with a message when the call could not
// be made at all.
bool CallOnNewInstance(host::LoadedPlugin &plugin, const std::string &className, const std::string &method,
                       std::vector<host::Value> arguments, host::Value *result, std::string *error);

}  // namespace faults

#endif
