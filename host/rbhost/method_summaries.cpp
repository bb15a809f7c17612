/*
 * Keeps a fixed table of one-line method descriptions and finds one by class name and declaration
 * text. The table is built at compile time and never changes, so both functions can be called at
 * any moment and in any order. MethodSummaries gives the rows for walking through, while SummaryOf
 * searches the same rows for one method. Both give out pointers to static data, which nobody
 * frees.
 */
#include "method_summaries.h"

namespace rbhost {

namespace {

// A row is found by its first two fields together, compared character for character. The
// declaration must therefore match the registered one in spacing and parentheses too:
// "GetSystemEncoding as Integer" has no "()", and the long Format has no blank after its first
// comma. Tidying such a text here would make its lookup miss. The class name is needed as well,
// since DecimalPoint() and ThousandsSeparator() stand under two classes with different summaries.
constexpr MethodSummary kSummaries[] = {
    {"", "GetLabelString(labelNumber as Integer) as String",
     "The name of label 0 to 7 (None, Gray, ...); nil for a number with no label."},
    {"", "GetLabelColor(labelNumber as Integer) as Color",
     "The colour of label 0 to 7, &cRRGGBB; &c000000 for a number with no label."},
    {"", "GetSystemEncoding as Integer", "The number of the LC_CTYPE character set; UTF-8 is 134217984."},
    {"LocaleInfo", "ComputerName() as String",
     "The computer's name: PRETTY_HOSTNAME of /etc/machine-info, else hostname."},
    {"LocaleInfo", "UserName(useShortName as Boolean) as String",
     "The user's login name (useShortName True) or full name (False)."},
    {"LocaleInfo", "LocationGMTDelta as Integer",
     "The zone's offset from UTC now, in seconds east (Tokyo: 32400)."},
    {"LocaleInfo", "LocationDlsFlag as Boolean",
     "Whether daylight saving time is in effect now in the system time zone."},
    {"LocaleInfo", "LocationLatitude as Double",
     "The zone's latitude in degrees north (south below 0); 0 where none."},
    {"LocaleInfo", "LocationLongitude as Double",
     "The zone's longitude in degrees east (west below 0); 0 where none."},
    {"LocaleInfo", "IsMetric as Boolean",
     "Whether the LC_MEASUREMENT locale is metric; False in the US and Liberia."},
    {"LocaleInfo", "DayName(dayNumber as Integer) as String",
     "The LC_TIME name of day 1 (Sunday) to 7 (Saturday); nil for other numbers."},
    {"LocaleInfo", "DayNameAbbrev(dayNumber as Integer) as String",
     "The short name of day 1 (Sunday) to 7 (Saturday); nil for other numbers."},
    {"LocaleInfo", "MonthName(monthNumber as Integer) as String",
     "The LC_TIME name of month 1 (January) to 12; nil for other numbers."},
    {"LocaleInfo", "MonthNameAbbrev(monthNumber as Integer) as String",
     "The short name of month 1 (January) to 12; nil for other numbers."},
    {"LocaleInfo", "DateSeparator() as String",
     "The one character between the fields of the LC_TIME short date (/ or .)."},
    {"LocaleInfo", "DecimalPoint() as String", "The LC_NUMERIC decimal separator, read on every call."},
    {"LocaleInfo", "ThousandsSeparator() as String",
     "The LC_NUMERIC separator of digit groups, read on every call."},
    {"LocaleInfo", "TimeZoneName() as String",
     "The system time zone's name (Europe/Paris), or TZ's rule text as given."},
    {"LocaleInfo", "AMDesignator() as String", "The LC_TIME name for the hours before noon, such as AM."},
    {"LocaleInfo", "PMDesignator() as String", "The LC_TIME name for the hours after noon, such as PM."},
    {"CurrencyFormatter", "PositiveCurrencyFormat() as String",
     "The user's mask for amounts of 0 and above ($#,##0.00); kept."},
    {"CurrencyFormatter", "NegativeCurrencyFormat() as String",
     "The user's mask for amounts below 0 (-$#,##0.00); kept."},
    {"CurrencyFormatter", "CurrencyCode() as String",
     "The ISO 4217 code of the LC_MONETARY currency; nil where there is none."},
    {"CurrencyFormatter", "CurrencySymbol() as String",
     "The LC_MONETARY currency symbol (€, CHF); nil where none; kept."},
    {"CurrencyFormatter", "PositiveCurrencySymbolLeads() as Boolean",
     "Whether the positive mask's first $ stands before its first 0."},
    {"CurrencyFormatter", "NegativeCurrencySymbolLeads() as Boolean",
     "Whether the negative mask's first $ stands before its first 0."},
    {"CurrencyFormatter", "NegativeSign() as String",
     "Always \"-\", whatever the locale; what each - of a mask becomes."},
    {"CurrencyFormatter", "PositiveSign() as String", "Always nil."},
    {"CurrencyFormatter", "DecimalPoint() as String",
     "The LC_NUMERIC decimal separator, read once and kept; Format writes it."},
    {"CurrencyFormatter", "ThousandsSeparator() as String",
     "The LC_NUMERIC group separator, read once and kept; Format writes it."},
    {"CurrencyFormatter", "Format(value as Double) as String",
     "The amount in the user's currency format (the negative one below 0)."},
    {"CurrencyFormatter",
     "Format(value as Double, positiveFormat as String,negativeFormat as String) as String",
     "The amount through positiveFormat, or negativeFormat when below 0."},
};

}  // namespace

// Gives a view of the table, not a copy; it stays valid for the whole run because the array has
// static storage.
std::span<const MethodSummary> MethodSummaries() {
  return kSummaries;
}

// Walks the rows from the top and stops at the first match. For "CurrencyFormatter" and
// "DecimalPoint() as String" it passes the LocaleInfo row with the same declaration, because the
// class differs, and returns the later one. A global method is looked up with an empty class name.
const char *SummaryOf(std::string_view className, std::string_view declaration) {
  // Comparing a string_view with a const char * compares the characters, not the addresses, so the
  // arguments may come from any buffer and need no terminating zero.
  for (const MethodSummary &m : kSummaries)
    if (className == m.className && declaration == m.declaration) return m.summary;
  // Callers must test for this before making a string of the result.
  return nullptr;
}

}  // namespace rbhost
