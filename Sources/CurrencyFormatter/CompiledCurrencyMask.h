// A currency mask compiled once, from which any number of amounts are rendered without
// reading the mask again; and DisposeMask, which empties it.
#ifndef LOCALE_PLUGIN_COMPILED_CURRENCY_MASK_H
#define LOCALE_PLUGIN_COMPILED_CURRENCY_MASK_H

#include "host_interface.h"

// Each string that is not nil carries one reference that belongs to the record.
struct CompiledCurrencyMask {
  int32_t compiled;  // 0 until CompileMask fills the record, 0 again after DisposeMask
  REALstring suffix;
  REALstring prefix;
  int32_t decimals;  // -1 without a "."
  REALstring fractionFormat;
  int32_t groupSize;
  int32_t lastGroupSize;
  int32_t groupIndex;  // commas seen, at most 2
};

// Gives up the record's three strings; the counts stay until the next compile sets them.
void DisposeMask(CompiledCurrencyMask *mask);

#endif
