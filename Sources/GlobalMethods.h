// The three global methods: a label's name and colour, and the system's text encoding.
#ifndef LOCALE_PLUGIN_GLOBAL_METHODS_H
#define LOCALE_PLUGIN_GLOBAL_METHODS_H

#include "host_interface.h"

REALstring GetLabelString(int32_t labelNumber);
uint32_t GetLabelColor(int32_t labelNumber);
int32_t GetSystemEncodingfunc(void);

#endif
