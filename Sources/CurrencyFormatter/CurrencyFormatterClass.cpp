// The CurrencyFormatter class as the host registers it: its record and its method table.
#include "CurrencyFormatter/CurrencyFormatterClass.h"

#include "CurrencyFormatter/AmountFormatter.h"
#include "CurrencyFormatter/CurrencyFormatterObject.h"
#include "Registration.h"

// Rows 9 and 10 share their declaration strings with LocaleInfo's methods of the same names.
static REALmethodDefinition CurrencyFormatterMethods[] = {
    {(REALproc)PositiveCurrencyFormat, nullptr, "PositiveCurrencyFormat() as String"},
    {(REALproc)NegativeCurrencyFormat, nullptr, "NegativeCurrencyFormat() as String"},
    {(REALproc)GetCurrencyCode, nullptr, "CurrencyCode() as String"},
    {(REALproc)CurrencySymbol, nullptr, "CurrencySymbol() as String"},
    {(REALproc)GetPCurrencySymbolLeads, nullptr, "PositiveCurrencySymbolLeads() as Boolean"},
    {(REALproc)GetNCurrencySymbolLeads, nullptr, "NegativeCurrencySymbolLeads() as Boolean"},
    {(REALproc)NegativeSign, nullptr, "NegativeSign() as String"},
    {(REALproc)PositiveSign, nullptr, "PositiveSign() as String"},
    {(REALproc)DecimalPoint, nullptr, kDecimalPointDeclaration},
    {(REALproc)ThousandsSeparator, nullptr, kThousandsSeparatorDeclaration},
    {(REALproc)Format, nullptr, "Format(value as Double) as String"},
    {(REALproc)Format2, nullptr,
     "Format(value as Double, positiveFormat as String,negativeFormat as String) as String"},
};

// The record is writable and has static storage because the host is given its address:
// forSystemUse starts at 0, and REALGetClassData adds whatever it holds by then to the instance
// pointer to find the CurrencyFormatterData. dataSize follows the struct and methodCount the
// table, 12 rows as it stands, so a new field or method needs no number changed here. PluginEntry
// registers the record only when the host reports version 5.5 or later.
REALclassDefinition CurrencyFormater = {
    .version = 6,
    .name = "CurrencyFormatter",
    .superName = nullptr,
    .dataSize = sizeof(CurrencyFormatterData),
    .forSystemUse = 0,
    .constructor = DefaultConstructor,
    .destructor = Destructor,
    .properties = nullptr,
    .propertyCount = 0,
    .methods = CurrencyFormatterMethods,
    .methodCount = sizeof(CurrencyFormatterMethods) / sizeof(CurrencyFormatterMethods[0]),
    .reserved = {},
};
