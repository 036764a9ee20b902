/*
 * Narrows the case table in two stages and words the refusal when nothing is left. select_cases
 * applies the harness's own filters and skips, select_by_googletest_filter applies a
 * --gtest_filter value to names of the form suite.case, and both keep the order they are given.
 * refused_empty_selection takes the counts after each stage and works back to the option that
 * emptied the selection.
 */
#include "harness/case_selection.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <string_view>

#include "src/cli_suggest.hpp"

namespace vc::harness {
namespace {

// With substring matching an empty pattern is found in every name, so an empty skip would drop
// every case.
bool matches(std::string_view name, std::string_view pattern, bool exact) {
  return exact ? name == pattern : name.find(pattern) != std::string_view::npos;
}

bool matches_any(std::string_view name, const std::vector<std::string>& patterns, bool exact) {
  return std::ranges::any_of(
      patterns, [&](const std::string& pattern) { return matches(name, pattern, exact); });
}

// True when one of the ':'-separated glob patterns matches the whole name.
bool glob_list_matches(std::string_view patterns, const std::string& name) {
  std::size_t start = 0;
  for (;;) {
    // Without a further ':' find gives npos, which min turns into the end of the list: for "a:b"
    // the pieces are [0,1) and [2,3), and end == 3 stops the loop after "b".
    const std::size_t end = std::min(patterns.find(':', start), patterns.size());
    const std::string pattern(patterns.substr(start, end - start));
    if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0) return true;
    if (end == patterns.size()) return false;
    start = end + 1;
  }
}

// 'a', 'b' or 'c'
std::string quoted_list(const std::vector<std::string>& words) {
  std::string text;
  for (std::size_t index = 0; index < words.size(); ++index) {
    if (index > 0) text += index + 1 == words.size() ? " or " : ", ";
    text += "'" + words[index] + "'";
  }
  return text;
}

// " (did you mean 'NAME'?)" for the first filter that is a typo of a case name, else empty.
std::string suggestion(std::span<const case_descriptor> table,
                       const std::vector<std::string>& filters) {
  std::vector<std::string_view> names;
  for (const case_descriptor& descriptor : table) names.emplace_back(descriptor.name);
  for (const std::string& filter : filters) {
    if (const auto meant = vyr::closest_name(filter, names)) {
      return " (did you mean '" + std::string(*meant) + "'?)";
    }
  }
  return "";
}

}  // namespace

std::optional<option_error> refused_empty_selection(std::span<const case_descriptor> table,
                                                    const selection_options& selection,
                                                    std::size_t selected, std::size_t remaining,
                                                    std::string_view googletest_filter) {
  if (remaining > 0 || selection.empty_passes) return std::nullopt;
  // Checked before the trial below, because select_cases returns nothing for ignored_only whatever
  // the filters say, and the filters would be blamed.
  if (selection.ignored_only) return option_error{"--ignored selects nothing: no case is ignored"};
  // The suite's own selection found cases, so GoogleTest's filter is what removed them.
  if (selected > 0) {
    return option_error{"no case matches --gtest_filter=" + std::string(googletest_filter)};
  }
  // Selecting again without the skips tells the two remaining causes apart: still nothing means
  // the filters match no name, something means the skips removed every match.
  selection_options without_skips = selection;
  without_skips.skips.clear();
  if (select_cases(table, without_skips).empty()) {
    return option_error{(selection.exact ? "no case is named " : "no case name contains ") +
                        quoted_list(selection.filters) + suggestion(table, selection.filters)};
  }
  return option_error{"--skip " + quoted_list(selection.skips) + " leaves no case"};
}

std::vector<case_descriptor> select_by_googletest_filter(std::span<const case_descriptor> cases,
                                                         std::string_view suite,
                                                         std::string_view filter) {
  // The first '-' divides the value: "s.a*-s.ab" selects s.ac but not s.ab. Without one, npos
  // makes substr take the whole value.
  const std::size_t dash = filter.find('-');
  std::string_view positive = filter.substr(0, dash);
  const std::string_view negative =
      dash == std::string_view::npos ? std::string_view() : filter.substr(dash + 1);
  // A value such as "-s.ab" holds only exclusions, so they are taken from all the cases.
  if (positive.empty()) positive = "*";
  std::vector<case_descriptor> selected;
  for (const case_descriptor& descriptor : cases) {
    const std::string name = std::string(suite) + "." + std::string(descriptor.name);
    if (glob_list_matches(positive, name) &&
        (negative.empty() || !glob_list_matches(negative, name))) {
      selected.push_back(descriptor);
    }
  }
  return selected;
}

std::vector<case_descriptor> select_cases(std::span<const case_descriptor> table,
                                          const selection_options& selection) {
  std::vector<case_descriptor> selected;
  // No case is ignored, so asking for the ignored ones alone selects nothing.
  if (selection.ignored_only) return selected;
  for (const case_descriptor& descriptor : table) {
    const bool wanted = selection.filters.empty() ||
                        matches_any(descriptor.name, selection.filters, selection.exact);
    // A skip wins over a filter: with substring matching, filter "add" and skip "add_two" keep
    // add_one and drop add_two.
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
