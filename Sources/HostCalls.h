// The host's operations as the rest of the plug-in calls them. Every entry is looked up by
// name through the resolver; the wrappers cache what they find (see HostCalls.cpp).
#ifndef LOCALE_PLUGIN_HOST_CALLS_H
#define LOCALE_PLUGIN_HOST_CALLS_H

#include "host_interface.h"

extern REALResolver gResolver;
extern void *gResolverPPC;

// Any thread may call the plug-in while another loads it again, so every slot is read and written
// as a whole word (relaxed: an entry's code needs no ordering, only its address).
#define HOST_SLOT_LOAD(slot) __atomic_load_n(&(slot), __ATOMIC_RELAXED)
#define HOST_SLOT_STORE(slot, value) __atomic_store_n(&(slot), (value), __ATOMIC_RELAXED)

// Filled once at load by PluginEntry and called directly; null slots yield nil or do nothing.
[[gnu::visibility("hidden")]] extern REALBuildStringProc EBuildString;
[[gnu::visibility("hidden")]] extern REALUnlockStringProc EUnlockString;
[[gnu::visibility("hidden")]] extern REALLockStringProc ELockString;

void *HCallResolver(const char *entryName);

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

// Each wrapper inline where it is called: a filled slot is a test and a call through it; the
// lookup (HostCalls.cpp) is cold and out of line. The slots are the module's own, reached
// without the dynamic linker's table.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define DECLARE_HOST_CALL(RESULT, WRAPPER, PARAMETERS, ARGUMENTS, SLOT, SLOT_TYPE, LOOKUP, MISSING) \
  [[gnu::visibility("hidden")]] extern SLOT_TYPE SLOT;                                              \
  [[gnu::cold, gnu::noinline, gnu::visibility("hidden")]] RESULT WRAPPER##Looking PARAMETERS;       \
  inline RESULT WRAPPER PARAMETERS {                                                                \
    if (SLOT_TYPE entry = HOST_SLOT_LOAD(SLOT)) [[likely]]                                          \
      return entry ARGUMENTS;                                                                       \
    return WRAPPER##Looking ARGUMENTS;                                                              \
  }
// NOLINTEND(bugprone-macro-parentheses)
// cppcheck-suppress CastIntegerToAddressAtReturn ; the pointer entries answer nullptr
HOST_CALL_ENTRIES(DECLARE_HOST_CALL)

inline void *REALGetClassData(REALobject instance, REALclassDefinition *classRecord) {
  return reinterpret_cast<char *>(instance) + classRecord->forSystemUse;
}

// Null-safe calls of the three string slots.
inline REALstring BuildString(const char *bytes, int32_t count) {
  REALBuildStringProc entry = HOST_SLOT_LOAD(EBuildString);
  return entry ? entry(bytes, count) : nullptr;
}
inline void LockString(REALstring s) {
  if (REALLockStringProc entry = HOST_SLOT_LOAD(ELockString)) entry(s);
}
inline void UnlockString(REALstring s) {
  if (REALUnlockStringProc entry = HOST_SLOT_LOAD(EUnlockString)) entry(s);
}

#endif
