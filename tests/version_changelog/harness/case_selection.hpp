// Chooses which cases of the table run, from the name filters and skips.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "case_table.hpp"
#include "harness/run_options.hpp"

namespace vc::harness {

// The cases that pass the filters (literal substrings, OR-ed; none selects all) and none of the
// skips, in table order. With exact matching a filter or skip must equal the whole name.
std::vector<case_descriptor> select_cases(std::span<const case_descriptor> table,
                                          const selection_options& selection);

// The cases whose GoogleTest name "<suite>.<case>" passes a --gtest_filter value: positive
// patterns, then optionally "-" and negative ones, each list separated by ':', with '*' and '?'
// as wildcards (matched by fnmatch). An empty positive list selects every case.
std::vector<case_descriptor> select_by_googletest_filter(std::span<const case_descriptor> cases,
                                                         std::string_view suite,
                                                         std::string_view filter);

// Why a selection that runs no case is refused: what selected nothing, for one "error: " line.
// `selected` is what the suite's own selection chose from the table, `remaining` what is left of
// it after GoogleTest's filter; nullopt when something remains, or when the selection lets an
// empty one pass (--no-tests=pass).
std::optional<option_error> refused_empty_selection(std::span<const case_descriptor> table,
                                                    const selection_options& selection,
                                                    std::size_t selected, std::size_t remaining,
                                                    std::string_view googletest_filter);

// The names of the cases, in the given order.
std::vector<std::string> case_names(std::span<const case_descriptor> cases);

}  // namespace vc::harness
