#include "harness/case_selection.hpp"

#include <algorithm>
#include <string_view>

namespace vc::harness {
namespace {

bool matches(std::string_view name, std::string_view pattern, bool exact) {
  return exact ? name == pattern : name.find(pattern) != std::string_view::npos;
}

bool matches_any(std::string_view name, const std::vector<std::string>& patterns, bool exact) {
  return std::ranges::any_of(
      patterns, [&](const std::string& pattern) { return matches(name, pattern, exact); });
}

}  // namespace

std::vector<case_descriptor> select_cases(std::span<const case_descriptor> table,
                                          const selection_options& selection) {
  std::vector<case_descriptor> selected;
  // No case is ignored, so asking for the ignored ones alone selects nothing.
  if (selection.ignored_only) return selected;
  for (const case_descriptor& descriptor : table) {
    const bool wanted = selection.filters.empty() ||
                        matches_any(descriptor.name, selection.filters, selection.exact);
    if (wanted && !matches_any(descriptor.name, selection.skips, selection.exact)) {
      selected.push_back(descriptor);
    }
  }
  return selected;
}

std::vector<std::string> case_names(std::span<const case_descriptor> cases) {
  std::vector<std::string> names;
  for (const case_descriptor& descriptor : cases) names.emplace_back(descriptor.name);
  return names;
}

}  // namespace vc::harness
