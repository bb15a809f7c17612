// Amounts rendered through a compiled currency mask, and the two Format methods.
#ifndef LOCALE_PLUGIN_AMOUNT_FORMATTER_H
#define LOCALE_PLUGIN_AMOUNT_FORMATTER_H

#include "CurrencyFormatter/CompiledCurrencyMask.h"
#include "host_interface.h"

// value is the amount without its sign: the mask chosen by the sign supplies any minus.
REALstring FormatCurrency(REALobject instance, CompiledCurrencyMask *mask, double value);
REALstring Format(REALobject instance, double value);
REALstring Format2(REALobject instance, double value, REALstring positiveFormat, REALstring negativeFormat);

#endif
