// Compiling a currency mask text into its record.
#ifndef LOCALE_PLUGIN_CURRENCY_MASK_H
#define LOCALE_PLUGIN_CURRENCY_MASK_H

#include "CurrencyFormatter/CompiledCurrencyMask.h"
#include "host_interface.h"

// Fills *mask from format with the instance's symbol and sign; overwrites what the record
// held, so a compiled record is disposed of first. format is borrowed.
void CompileMask(REALobject instance, CompiledCurrencyMask *mask, REALstring format);

#endif
