// What the plug-in registers with the host: fixed records, read by the host during and after
// registration (it writes the class data offset into each class record).
#include "Registration.h"

#include "GlobalMethods.h"
#include "Identity.h"
#include "Location.h"
#include "NamesAndSeparators.h"

#define Proc(function) reinterpret_cast<REALproc>(function)

// Shared by the LocaleInfo and CurrencyFormatter tables.
const char kDecimalPointDeclaration[] = "DecimalPoint() as String";
const char kThousandsSeparatorDeclaration[] = "ThousandsSeparator() as String";

REALmethodDefinition GetLabelStringdefn = {Proc(GetLabelString), nullptr,
                                           "GetLabelString(labelNumber as Integer) as String"};
REALmethodDefinition GetLabelColordefn = {Proc(GetLabelColor), nullptr,
                                          "GetLabelColor(labelNumber as Integer) as Color"};
REALmethodDefinition GetSystemEncodingdefn = {Proc(GetSystemEncodingfunc), nullptr,
                                              "GetSystemEncoding as Integer"};

static REALmethodDefinition LocaleInfoMethods[] = {
    {Proc(GetComputerNamefunc), nullptr, "ComputerName() as String"},
    {Proc(GetUserNamefunc), nullptr, "UserName(useShortName as Boolean) as String"},
    {Proc(LocationGMTDelta), nullptr, "LocationGMTDelta as Integer"},
    {Proc(LocationDlsFlag), nullptr, "LocationDlsFlag as Boolean"},
    {Proc(readlocationlatitudefunc), nullptr, "LocationLatitude as Double"},
    {Proc(readlocationlongitudefunc), nullptr, "LocationLongitude as Double"},
    {Proc(GetIsMetric), nullptr, "IsMetric as Boolean"},
    {Proc(GetDayName), nullptr, "DayName(dayNumber as Integer) as String"},
    {Proc(GetDayNameAbbrev), nullptr, "DayNameAbbrev(dayNumber as Integer) as String"},
    {Proc(GetMonthName), nullptr, "MonthName(monthNumber as Integer) as String"},
    {Proc(GetMonthNameAbbrev), nullptr, "MonthNameAbbrev(monthNumber as Integer) as String"},
    {Proc(GetDateSeparator), nullptr, "DateSeparator() as String"},
    {Proc(GetDecimalPoint), nullptr, kDecimalPointDeclaration},
    {Proc(GetThousandsSeparator), nullptr, kThousandsSeparatorDeclaration},
    {Proc(GetTimeZoneNamefunc), nullptr, "TimeZoneName() as String"},
    {Proc(GetAMDesignator), nullptr, "AMDesignator() as String"},
    {Proc(GetPMDesignator), nullptr, "PMDesignator() as String"},
};

REALclassDefinition LocaleInfoClass = {
    6,             // version
    "LocaleInfo",  // name
    nullptr,       // superclass
    4,             // one word of instance data that no method reads
    0,             // data offset, written by the host
    nullptr,       // constructor
    nullptr,       // destructor
    nullptr,       // properties
    0,
    LocaleInfoMethods,
    sizeof(LocaleInfoMethods) / sizeof(LocaleInfoMethods[0]),
    {},
};
