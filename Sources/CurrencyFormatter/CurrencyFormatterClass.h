// The CurrencyFormatter class record. Its methods reach an instance's data through the data
// offset the host writes into it, so the record is declared apart from them.
#ifndef LOCALE_PLUGIN_CURRENCY_FORMATTER_CLASS_H
#define LOCALE_PLUGIN_CURRENCY_FORMATTER_CLASS_H

#include "host_interface.h"

// The record's name keeps its historical spelling; the class it registers does not.
extern REALclassDefinition CurrencyFormater;

#endif
