// The resolver: every entry of the host interface by its exact name, and the host-language
// functions by declaration through "REALLoadGlobalMethod".
#include <host/ascii.h>
#include <host/plugin.h>

#include <atomic>
#include <cstring>
#include <string>

#include "host/detail/facilities.h"
#include "host/detail/global_functions.h"
#include "host/detail/registry.h"
#include "host/detail/text_functions.h"

namespace host {

static std::atomic<double> gHostVersion{5.5};  // set before a load, read by every plug-in
void SetHostVersion(double version) {
  gHostVersion = version;
}
double HostVersion() {
  return gHostVersion;
}

}  // namespace host

namespace host::detail {

namespace {

// Declared ahead because the table of entries holds its address and the function itself searches
// that table.
void *ResolveEntry(const char *name);

// The call is logged before the work is done, here and in the entries below, so the log follows
// the order in which the plug-in called.
void EntryRegisterPluginVersion(int32_t version) {
  LogCall("RegisterPluginVersion");
  RegisterPluginVersionNumber(version);
}
double EntryGetRBVersion() {
  LogCall("REALGetRBVersion");
  return gHostVersion;
}
void EntryRegisterMethod(REALmethodDefinition *record) {
  LogCall("PluginRegisterMethod");
  RegisterMethodRecord(record);
}
void EntryRegisterClass(REALclassDefinition *record) {
  LogCall("PluginRegisterClass");
  RegisterClassRecord(record);
}

// The address has lost its type, so the declaration must describe the function's real signature:
// it is all a caller has to go by when casting back.
struct GlobalFunction {
  const char *declaration;
  void *address;
};
const GlobalFunction kGlobalFunctions[] = {
    {kInStrDeclaration, reinterpret_cast<void *>(&FunctionInStr)},
    {kLenDeclaration, reinterpret_cast<void *>(&FunctionLen)},
    {kMidDeclaration, reinterpret_cast<void *>(&FunctionMid)},
    {kRightDeclaration, reinterpret_cast<void *>(&FunctionRight)},
    {kFormatDeclaration, reinterpret_cast<void *>(&FunctionFormat)},
};

// A declaration names one of ours when its name, parameter types and result type agree;
// parameter names and spacing do not matter.
void *FindGlobalFunction(const char *declaration) {
  // The exact spelling is tried first, which spares parsing when the plug-in writes the
  // declaration as the table does.
  for (const GlobalFunction &f : kGlobalFunctions)
    if (std::strcmp(f.declaration, declaration) == 0) return f.address;
  Declaration asked;
  // Text that is no declaration finds nothing; the reason is not wanted, hence the null.
  if (!ParseDeclaration(declaration, &asked, nullptr)) return nullptr;
  // Catches the same function in another spelling, for instance with other spacing or letter case.
  for (const GlobalFunction &f : kGlobalFunctions) {
    Declaration ours;
    ParseDeclaration(f.declaration, &ours, nullptr);
    if (EqualIgnoringAsciiCase(ours.name, asked.name) && ours.parameters == asked.parameters &&
        ours.result == asked.result)
      return f.address;
  }
  return nullptr;
}

// Serves global functions alone. Only the pointer is tested, so even an empty class name gives
// null.
void *EntryLoadGlobalMethod(const char *className, const char *declaration) {
  LogCall("REALLoadGlobalMethod");
  if (!declaration || className) return nullptr;
  // The plug-in's own spelling is what is tested, before any lookup. The flag comes first, so
  // nothing is searched when no name is marked as missing.
  if (gMissingAny && IsMissing(declaration)) return nullptr;
  return FindGlobalFunction(declaration);
}

struct Entry {
  const char *name;
  void *address;
};
// The resolver is listed among its own entries, so a plug-in can ask for it by name like the rest.
const Entry kEntries[] = {
    {"ResolverPPC", reinterpret_cast<void *>(&ResolveEntry)},
    {"RegisterPluginVersion", reinterpret_cast<void *>(&EntryRegisterPluginVersion)},
    {"REALGetRBVersion", reinterpret_cast<void *>(&EntryGetRBVersion)},
    {"PluginRegisterMethod", reinterpret_cast<void *>(&EntryRegisterMethod)},
    {"PluginRegisterClass", reinterpret_cast<void *>(&EntryRegisterClass)},
    {"REALBuildString", reinterpret_cast<void *>(&EntryBuildString)},
    {"REALLockString", reinterpret_cast<void *>(&EntryLockString)},
    {"REALUnlockString", reinterpret_cast<void *>(&EntryUnlockString)},
    {"REALSetStringEncoding", reinterpret_cast<void *>(&EntrySetStringEncoding)},
    {"RuntimeStringCompare", reinterpret_cast<void *>(&EntryCompareString)},
    {"RuntimeAddString", reinterpret_cast<void *>(&EntryAddString)},
    {"REALLoadGlobalMethod", reinterpret_cast<void *>(&EntryLoadGlobalMethod)},
};

// Names are compared byte for byte, so case counts here, unlike in declarations. A name that is
// unknown and one marked as missing both give null, and the log calls both "missing".
void *ResolveEntry(const char *name) {
  if (!name) return nullptr;
  void *address = nullptr;
  if (!gMissingAny || !IsMissing(name)) {
    for (const Entry &e : kEntries) {
      if (std::strcmp(e.name, name) == 0) {
        address = e.address;
        break;
      }
    }
  }
  // Logged after the search, so that the line holds the outcome, as in "resolve REALLockString
  // found". The text is not built while the log is off.
  if (gCallLogOn) LogEntry("resolve ", std::string(name) + (address ? " found" : " missing"));
  return address;
}

}  // namespace

}  // namespace host::detail

namespace host {
// This one address is enough for a plug-in: the other entries are found through it by name, and
// the host-language functions through REALLoadGlobalMethod.
REALResolver Resolver() {
  return &detail::ResolveEntry;
}
}  // namespace host
