// The host's string entries and the host-language text functions, as the resolver hands them out.
#ifndef HOST_DETAIL_TEXT_FUNCTIONS_H
#define HOST_DETAIL_TEXT_FUNCTIONS_H

#include "host_interface.h"

namespace host::detail {

REALstring EntryBuildString(const char *bytes, int32_t count);
void EntryLockString(REALstring s);
void EntryUnlockString(REALstring s);
void EntrySetStringEncoding(REALstring s, uint32_t encoding);
int32_t EntryCompareString(REALstring a, REALstring b);
REALstring EntryAddString(REALstring a, REALstring b);

int32_t FunctionInStr(int32_t start, REALstring s, REALstring find);
int32_t FunctionLen(REALstring s);
REALstring FunctionMid(REALstring source, int32_t start, int32_t length);
REALstring FunctionRight(REALstring s, int32_t count);
REALstring FunctionFormat(double value, REALstring format);

// The same without log or fault injection, for the host's own use.
int32_t CompareStrings(REALstring a, REALstring b);
REALstring Concatenate(REALstring a, REALstring b);

}  // namespace host::detail

#endif
