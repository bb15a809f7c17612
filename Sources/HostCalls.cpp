// The host's operations, each looked up by name on first use and kept. One table states every
// entry once: wrapper, result, parameters, slot, how it is looked up, and what a missing entry
// yields. A lookup that finds nothing is tried again on the next call; one that succeeds is not.
#include "HostCalls.h"

#include <stddef.h>

REALResolver gResolver;
void *gResolverPPC;

REALBuildStringProc EBuildString;
REALUnlockStringProc EUnlockString;
REALLockStringProc ELockString;

void *HCallResolver(const char *entryName) {
  return gResolver ? gResolver(entryName) : nullptr;
}

// The three routes a lookup takes.
#define BY_RESOLVER(name) (gResolver ? gResolver(name) : nullptr)
#define BY_HCALL(name) HCallResolver(name)
#define BY_GLOBAL(declaration) ELoadGlobalMethod(nullptr, declaration)

// X(result, wrapper, parameters, arguments, slot, slot type, lookup, missing-entry result)
#define HOST_CALL_ENTRIES(X)                                                                                 \
  X(void, REALRegisterMethod, (REALmethodDefinition * defn), (defn), pRuntimeRegisterMethod,                 \
    REALRegisterMethodProc, BY_RESOLVER("PluginRegisterMethod"), )                                           \
  X(void, REALRegisterClass, (REALclassDefinition * defn), (defn), pRegisterClass, REALRegisterClassProc,    \
    BY_RESOLVER("PluginRegisterClass"), )                                                                    \
  X(double, REALGetRBVersion, (void), (), pGetRBVersion, REALGetRBVersionProc,                               \
    BY_RESOLVER("REALGetRBVersion"), 0.0)                                                                    \
  X(void, REALSetStringEncoding, (REALstring s, uint32_t encoding), (s, encoding), pSetStringEncoding,       \
    REALSetStringEncodingProc, BY_RESOLVER("REALSetStringEncoding"), )                                       \
  X(void *, ELoadGlobalMethod, (const char *className, const char *declaration), (className, declaration),   \
    pLoadGlobalMethod, REALLoadGlobalMethodProc, BY_HCALL("REALLoadGlobalMethod"), nullptr)                  \
  /* Callers test only for 0, so a host without the entry makes every pair unequal. */                       \
  X(int32_t, ECompare, (REALstring a, REALstring b), (a, b), pCompareString, REALCompareStringProc,          \
    BY_HCALL("RuntimeStringCompare"), 1)                                                                     \
  X(REALstring, EAdd, (REALstring a, REALstring b), (a, b), _EAddString, REALAddStringProc,                  \
    BY_HCALL("RuntimeAddString"), nullptr)                                                                   \
  X(int32_t, InStr, (int32_t start, REALstring s, REALstring find), (start, s, find), _InStr, REALInStrProc, \
    BY_GLOBAL("InStr(start as Integer, s as String, find as String) as Integer"), 0)                         \
  X(int32_t, Len, (REALstring s), (s), _Len, REALLenProc, BY_GLOBAL("Len(str as String) as Integer"), 0)     \
  X(REALstring, Mid, (REALstring s, int32_t start, int32_t length), (s, start, length), _MidString,          \
    REALMidProc, BY_GLOBAL("Mid(source as String, start as Integer, length as Integer) as String"), nullptr) \
  X(REALstring, Right, (REALstring s, int32_t count), (s, count), _right, REALRightProc,                     \
    BY_GLOBAL("Right(s as String, Count as Integer) as String"), nullptr)                                    \
  X(REALstring, EFormat, (double value, REALstring format), (value, format), _format, REALFormatProc,        \
    BY_GLOBAL("Format(value as Double, format as String) as String"), nullptr)

// SLOT names the variable this declares and MISSING is empty for entries with no result, so
// neither can stand in parentheses. The lookup sits in a cold function of its own, so that a
// call through a filled slot is a test and a jump, with nothing saved on the way.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define DEFINE_HOST_CALL(RESULT, WRAPPER, PARAMETERS, ARGUMENTS, SLOT, SLOT_TYPE, LOOKUP, MISSING) \
  static SLOT_TYPE SLOT;                                                                           \
  [[gnu::cold, gnu::noinline]] static RESULT WRAPPER##Looking PARAMETERS {                         \
    SLOT = reinterpret_cast<SLOT_TYPE>(LOOKUP);                                                    \
    if (!SLOT) return MISSING;                                                                     \
    return SLOT ARGUMENTS;                                                                         \
  }                                                                                                \
  RESULT WRAPPER PARAMETERS {                                                                      \
    if (SLOT) [[likely]]                                                                           \
      return SLOT ARGUMENTS;                                                                       \
    return WRAPPER##Looking ARGUMENTS;                                                             \
  }
// NOLINTEND(bugprone-macro-parentheses)

// cppcheck-suppress CastIntegerToAddressAtReturn ; the pointer entries answer nullptr
HOST_CALL_ENTRIES(DEFINE_HOST_CALL)

void *REALGetClassData(REALobject instance, REALclassDefinition *classRecord) {
  return reinterpret_cast<char *>(instance) + classRecord->forSystemUse;
}

REALstring BuildString(const char *bytes, int32_t count) {
  return EBuildString ? EBuildString(bytes, count) : nullptr;
}

void LockString(REALstring s) {
  if (ELockString) ELockString(s);
}

void UnlockString(REALstring s) {
  if (EUnlockString) EUnlockString(s);
}
