// The host's operations, each looked up by name on first use and kept. One table (HostCalls.h)
// states every entry once: wrapper, result, parameters, slot, how it is looked up, and what a
// missing entry yields; the wrappers are inline there, the slots and lookups here. A lookup
// that finds nothing is tried again on the next call; one that succeeds is not. Threads that
// meet an empty slot at once look it up one at a time, so each entry is asked for once, in the
// order a single thread would ask (a lookup may itself look up "REALLoadGlobalMethod").
#include "HostCalls.h"

#include <pthread.h>
#include <stddef.h>

static pthread_mutex_t gLookupLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

REALResolver gResolver;
void *gResolverPPC;

REALBuildStringProc EBuildString;
REALUnlockStringProc EUnlockString;
REALLockStringProc ELockString;

void *HCallResolver(const char *entryName) {
  REALResolver resolver = HOST_SLOT_LOAD(gResolver);
  return resolver ? resolver(entryName) : nullptr;
}

// The three routes a lookup takes (the table of entries is in HostCalls.h).
#define BY_RESOLVER(name) HCallResolver(name)
#define BY_HCALL(name) HCallResolver(name)
#define BY_GLOBAL(declaration) ELoadGlobalMethod(nullptr, declaration)

// SLOT names the variable this defines and MISSING is empty for entries with no result, so
// neither can stand in parentheses. The lookup sits in a cold function of its own, so that a
// call through a filled slot is a test and a call, with nothing saved on the way.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define DEFINE_HOST_CALL(RESULT, WRAPPER, PARAMETERS, ARGUMENTS, SLOT, SLOT_TYPE, LOOKUP, MISSING) \
  SLOT_TYPE SLOT;                                                                                  \
  RESULT WRAPPER##Looking PARAMETERS {                                                             \
    pthread_mutex_lock(&gLookupLock);                                                              \
    SLOT_TYPE entry = HOST_SLOT_LOAD(SLOT);                                                        \
    if (!entry) {                                                                                  \
      entry = reinterpret_cast<SLOT_TYPE>(LOOKUP);                                                 \
      HOST_SLOT_STORE(SLOT, entry);                                                                \
    }                                                                                              \
    pthread_mutex_unlock(&gLookupLock);                                                            \
    if (!entry) return MISSING;                                                                    \
    return entry ARGUMENTS;                                                                        \
  }
// NOLINTEND(bugprone-macro-parentheses)

// cppcheck-suppress CastIntegerToAddressAtReturn ; the pointer entries answer nullptr
HOST_CALL_ENTRIES(DEFINE_HOST_CALL)
