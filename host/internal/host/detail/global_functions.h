// The host language's functions a plug-in finds by declaration through "REALLoadGlobalMethod",
// each declaration written once: the resolver's table and the call log both use these.
#ifndef HOST_DETAIL_GLOBAL_FUNCTIONS_H
#define HOST_DETAIL_GLOBAL_FUNCTIONS_H

namespace host::detail {

inline constexpr char kInStrDeclaration[] = "InStr(start as Integer, s as String, find as String) as Integer";
inline constexpr char kLenDeclaration[] = "Len(str as String) as Integer";
inline constexpr char kMidDeclaration[] =
    "Mid(source as String, start as Integer, length as Integer) as String";
inline constexpr char kRightDeclaration[] = "Right(s as String, Count as Integer) as String";
inline constexpr char kFormatDeclaration[] = "Format(value as Double, format as String) as String";

}  // namespace host::detail

#endif
