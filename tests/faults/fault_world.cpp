/*
 * Gives the fault tests a complete set of US settings and a way to make a single call to a
 * registered method. The settings hold lists for the names and designators and single strings for
 * the rest. The call looks up the class, picks a method by name and argument count, and wraps it
 * in an instance of its own, so nothing an instance caches carries over to the next call.
 */
#include "fault_world.h"

#include <string_view>

namespace faults {

std::vector<plugin_test::DefaultsEntry> UsDefaults() {
  using V = std::vector<std::string>;
  return {
      {"NSWeekDayNameArray", V{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}},
      {"NSShortWeekDayNameArray", V{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}},
      {"NSMonthNameArray", V{"January", "February", "March", "April", "May", "June", "July", "August",
                             "September", "October", "November", "December"}},
      {"NSShortMonthNameArray",
       V{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}},
      {"NSAMPMDesignation", V{"AM", "PM"}},
      {"NSDecimalSeparator", std::string(".")},
      {"NSThousandsSeparator", std::string(",")},
      {"NSCurrencySymbol", std::string("$")},
      {"NSInternationalCurrencyString", std::string("USD")},
      {"NSPositiveCurrencyFormatString", std::string("$#,##0.00")},
      {"NSNegativeCurrencyFormatString", std::string("($#,##0.00)")},
  };
}

bool CallOnNewInstance(host::LoadedPlugin &plugin, const std::string &className, const std::string &method,
                       std::vector<host::Value> arguments, host::Value *result, std::string *error) {
  if (className.empty()) return plugin.Call("", method, arguments, result, error);
  const host::RegisteredClass *cls = plugin.FindClass(className);
  if (!cls) {
    *error = "no class " + className;
    return false;
  }
  for (const host::RegisteredMethod &m : cls->methods) {
    // Overloads are told apart by argument count alone: Format with one argument skips the
    // three-parameter declaration. Argument types are not compared here.
    if (m.declaration.name != method || m.declaration.parameters.size() != arguments.size()) continue;
    REALobject instance = plugin.NewInstance(*cls);
    bool ok = plugin.Call(instance, *cls, m, arguments, result, error);
    // The outcome is held in `ok` so that the instance is released after a failed call too.
    plugin.ReleaseInstance(instance);
    return ok;
  }
  *error = "no method " + className + "." + method;
  return false;
}

}  // namespace faults
