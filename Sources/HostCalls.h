// The host's operations as the rest of the plug-in calls them. Every entry is looked up by
// name through the resolver; the wrappers cache what they find (see HostCalls.cpp).
#ifndef LOCALE_PLUGIN_HOST_CALLS_H
#define LOCALE_PLUGIN_HOST_CALLS_H

#include "host_interface.h"

extern REALResolver gResolver;
extern void *gResolverPPC;

// Filled once at load by PluginEntry and called directly; null slots yield nil or do nothing.
extern REALBuildStringProc EBuildString;
extern REALUnlockStringProc EUnlockString;
extern REALLockStringProc ELockString;

void *HCallResolver(const char *entryName);
void REALRegisterMethod(REALmethodDefinition *defn);
void REALRegisterClass(REALclassDefinition *defn);
double REALGetRBVersion(void);
void REALSetStringEncoding(REALstring s, uint32_t encoding);
void *ELoadGlobalMethod(const char *className, const char *declaration);
int32_t ECompare(REALstring a, REALstring b);
REALstring EAdd(REALstring a, REALstring b);
int32_t InStr(int32_t start, REALstring s, REALstring find);
int32_t Len(REALstring s);
REALstring Mid(REALstring s, int32_t start, int32_t length);
REALstring Right(REALstring s, int32_t count);
REALstring EFormat(double value, REALstring format);

void *REALGetClassData(REALobject instance, REALclassDefinition *classRecord);

// Null-safe calls of the three string slots.
REALstring BuildString(const char *bytes, int32_t count);
void LockString(REALstring s);
void UnlockString(REALstring s);

#endif
