#include "method_summaries.h"

namespace rbhost {

namespace {

constexpr MethodSummary kSummaries[] = {
    {"", "GetLabelString(labelNumber as Integer) as String",
     "The name of label 0 to 7 (None, Gray, Green, ...); nil for a number with no label."},
    {"", "GetLabelColor(labelNumber as Integer) as Color",
     "The colour of label 0 to 7 as &cRRGGBB; &c000000 for a number with no label."},
    {"", "GetSystemEncoding as Integer",
     "The number of the LC_CTYPE character set, as in the encoding table; UTF-8 is 134217984."},
    {"LocaleInfo", "ComputerName() as String",
     "The computer's name: PRETTY_HOSTNAME of /etc/machine-info, else the host name."},
    {"LocaleInfo", "UserName(useShortName as Boolean) as String",
     "The user's login name (useShortName True) or full name (False), from the passwd entry."},
    {"LocaleInfo", "LocationGMTDelta as Integer",
     "The system time zone's offset from UTC now, in seconds east (Tokyo 32400, Phoenix -25200)."},
    {"LocaleInfo", "LocationDlsFlag as Boolean",
     "Whether daylight saving time is in effect now in the system time zone."},
    {"LocaleInfo", "LocationLatitude as Double",
     "The latitude of the zone's principal place, in degrees north (south below 0); 0 where none."},
    {"LocaleInfo", "LocationLongitude as Double",
     "The longitude of the zone's principal place, in degrees east (west below 0); 0 where none."},
    {"LocaleInfo", "IsMetric as Boolean",
     "Whether the LC_MEASUREMENT locale measures in metric units; False in the US and Liberia."},
    {"LocaleInfo", "DayName(dayNumber as Integer) as String",
     "The full name of day 1 (Sunday) to 7 (Saturday) in the LC_TIME language; nil for other numbers."},
    {"LocaleInfo", "DayNameAbbrev(dayNumber as Integer) as String",
     "The abbreviated name of day 1 (Sunday) to 7 (Saturday); nil for other numbers."},
    {"LocaleInfo", "MonthName(monthNumber as Integer) as String",
     "The full name of month 1 (January) to 12 (December); nil for other numbers."},
    {"LocaleInfo", "MonthNameAbbrev(monthNumber as Integer) as String",
     "The abbreviated name of month 1 (January) to 12 (December); nil for other numbers."},
    {"LocaleInfo", "DateSeparator() as String",
     "The one character between the fields of the LC_TIME short date, such as / or ."},
    {"LocaleInfo", "DecimalPoint() as String", "The LC_NUMERIC decimal separator, read on every call."},
    {"LocaleInfo", "ThousandsSeparator() as String",
     "The LC_NUMERIC separator of digit groups, read on every call."},
    {"LocaleInfo", "TimeZoneName() as String",
     "The system time zone's name, such as Europe/Paris, or the TZ rule text as given."},
    {"LocaleInfo", "AMDesignator() as String", "The LC_TIME name for the hours before noon, such as AM."},
    {"LocaleInfo", "PMDesignator() as String", "The LC_TIME name for the hours after noon, such as PM."},
    {"CurrencyFormatter", "PositiveCurrencyFormat() as String",
     "The user's mask for amounts of zero and above, such as $#,##0.00; kept by the instance."},
    {"CurrencyFormatter", "NegativeCurrencyFormat() as String",
     "The user's mask for amounts below zero, such as -$#,##0.00; kept by the instance."},
    {"CurrencyFormatter", "CurrencyCode() as String",
     "The ISO 4217 code of the LC_MONETARY currency; nil for a locale without a region."},
    {"CurrencyFormatter", "CurrencySymbol() as String",
     "The LC_MONETARY currency symbol, such as € or CHF; nil where none; kept by the instance."},
    {"CurrencyFormatter", "PositiveCurrencySymbolLeads() as Boolean",
     "Whether the symbol leads in the positive mask: its first $ stands before its first 0."},
    {"CurrencyFormatter", "NegativeCurrencySymbolLeads() as Boolean",
     "Whether the symbol leads in the negative mask: its first $ stands before its first 0."},
    {"CurrencyFormatter", "NegativeSign() as String",
     "Always \"-\" (ASCII), whatever the locale; what each \"-\" of a mask becomes."},
    {"CurrencyFormatter", "PositiveSign() as String", "Always nil."},
    {"CurrencyFormatter", "DecimalPoint() as String",
     "The LC_NUMERIC decimal separator, read once per instance and kept; Format writes it."},
    {"CurrencyFormatter", "ThousandsSeparator() as String",
     "The LC_NUMERIC separator of digit groups, read once per instance and kept; Format writes it."},
    {"CurrencyFormatter", "Format(value as Double) as String",
     "The amount in the user's currency format; the negative mask for values below zero."},
    {"CurrencyFormatter",
     "Format(value as Double, positiveFormat as String,negativeFormat as String) as String",
     "The amount written through positiveFormat, or through negativeFormat when value is below zero."},
};

}  // namespace

std::span<const MethodSummary> MethodSummaries() {
  return kSummaries;
}

const char *SummaryOf(std::string_view className, std::string_view declaration) {
  for (const MethodSummary &m : kSummaries)
    if (className == m.className && declaration == m.declaration) return m.summary;
  return nullptr;
}

}  // namespace rbhost
