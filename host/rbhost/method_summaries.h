// One line on each method of the locale plug-in, for `list --describe`: the same lines as the
// summaries of docs/reference.md, which its test holds them to.
#ifndef RBHOST_METHOD_SUMMARIES_H
#define RBHOST_METHOD_SUMMARIES_H

#include <span>
#include <string_view>

namespace rbhost {

struct MethodSummary {
  const char *className;    // "" for a global method
  const char *declaration;  // as the plug-in registers it
  const char *summary;
};

std::span<const MethodSummary> MethodSummaries();

// nullptr for a method the table does not know (another plug-in's).
const char *SummaryOf(std::string_view className, std::string_view declaration);

}  // namespace rbhost

#endif
