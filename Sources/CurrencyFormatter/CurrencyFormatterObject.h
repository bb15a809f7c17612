// The CurrencyFormatter instance: its record, construction, destruction and the properties
// read once per instance and kept. Every String result carries one reference for the caller.
#ifndef LOCALE_PLUGIN_CURRENCY_FORMATTER_OBJECT_H
#define LOCALE_PLUGIN_CURRENCY_FORMATTER_OBJECT_H

#include "CurrencyFormatter/CompiledCurrencyMask.h"
#include "host_interface.h"

struct CurrencyFormatterData {
  REALstring positiveFormat;
  REALstring negativeFormat;
  REALstring positiveSign;
  REALstring negativeSign;
  REALstring decimalPoint;
  REALstring currencySymbol;
  REALstring thousandsSeparator;
  CompiledCurrencyMask positiveMask;
  CompiledCurrencyMask negativeMask;
};

void DefaultConstructor(REALobject instance);
void Destructor(REALobject instance);
REALstring PositiveCurrencyFormat(REALobject instance);
REALstring NegativeCurrencyFormat(REALobject instance);
REALstring GetCurrencyCode(REALobject instance);
REALstring CurrencySymbol(REALobject instance);
uint8_t GetPCurrencySymbolLeads(REALobject instance);
uint8_t GetNCurrencySymbolLeads(REALobject instance);
REALstring NegativeSign(REALobject instance);
REALstring PositiveSign(REALobject instance);
REALstring DecimalPoint(REALobject instance);
REALstring ThousandsSeparator(REALobject instance);

#endif
