#include "harness/case_selection.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vc::harness {
namespace {

void no_body() {}

// A table shaped like the suite's: sorted, with names that share pieces.
const case_descriptor table[] = {
    {"no_perch_skips_emission", "cases.cpp", 1, &no_body},
    {"sentinel_equal_no_emit", "cases.cpp", 2, &no_body},
    {"single_step_mismatch_emits_block", "cases.cpp", 3, &no_body},
    {"version_remind_missing_arg_exits_nonzero", "cases.cpp", 4, &no_body},
    {"version_remind_rollback_round_trip", "cases.cpp", 5, &no_body},
};

selection_options rules(std::vector<std::string> filters, std::vector<std::string> skips = {},
                        bool exact = false) {
  selection_options selection;
  selection.filters = std::move(filters);
  selection.skips = std::move(skips);
  selection.exact = exact;
  return selection;
}

selection_options ignored_only() {
  selection_options selection;
  selection.ignored_only = true;
  return selection;
}

struct selection_case {
  const char* label;
  selection_options selection;
  std::vector<std::string> expected;
};

TEST(select_cases, filters_and_skips_choose_the_cases_in_table_order) {
  const selection_case cases[] = {
      {"no filter selects all",
       {},
       {"no_perch_skips_emission", "sentinel_equal_no_emit", "single_step_mismatch_emits_block",
        "version_remind_missing_arg_exits_nonzero", "version_remind_rollback_round_trip"}},
      {"a filter is a substring",
       rules({"emit"}),
       {"sentinel_equal_no_emit", "single_step_mismatch_emits_block"}},
      {"filters are OR-ed, order follows the table",
       rules({"rollback", "perch"}),
       {"no_perch_skips_emission", "version_remind_rollback_round_trip"}},
      {"exact filter must equal the whole name",
       rules({"sentinel_equal_no_emit", "version_remind"}, {}, true),
       {"sentinel_equal_no_emit"}},
      {"exact filter that is only a substring selects nothing", rules({"emit"}, {}, true), {}},
      {"skip applies after the filters",
       rules({"emit"}, {"sentinel"}),
       {"single_step_mismatch_emits_block"}},
      {"skip alone removes from all",
       rules({}, {"version_remind", "no_perch"}),
       {"sentinel_equal_no_emit", "single_step_mismatch_emits_block"}},
      {"exact skip needs the whole name",
       rules({}, {"version_remind", "no_perch_skips_emission"}, true),
       {"sentinel_equal_no_emit", "single_step_mismatch_emits_block",
        "version_remind_missing_arg_exits_nonzero", "version_remind_rollback_round_trip"}},
      {"a filter matching nothing selects nothing", rules({"absent"}), {}},
      {"filters are literal, not globs", rules({"version_remind_*", "single-step"}), {}},
      {"only ignored cases: there are none", ignored_only(), {}},
  };
  for (const selection_case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(case_names(select_cases(table, c.selection)), c.expected);
  }
}

TEST(select_by_googletest_filter, matches_the_full_name_with_positive_then_negative_patterns) {
  const struct {
    std::string filter;
    std::vector<std::string> expected;
  } rows[] = {
      {"", case_names(table)},
      {"*", case_names(table)},
      {"suite.*remind*",
       {"version_remind_missing_arg_exits_nonzero", "version_remind_rollback_round_trip"}},
      {"*remind*:*perch*",
       {"no_perch_skips_emission", "version_remind_missing_arg_exits_nonzero",
        "version_remind_rollback_round_trip"}},
      {"-*remind*",
       {"no_perch_skips_emission", "sentinel_equal_no_emit", "single_step_mismatch_emits_block"}},
      {"*s?ngle*:*remind*-*missing*:*no_perch*",
       {"single_step_mismatch_emits_block", "version_remind_rollback_round_trip"}},
      // The pattern must match the whole name, suite included.
      {"remind", {}},
      {"other.*", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.filter);
    EXPECT_EQ(case_names(select_by_googletest_filter(table, "suite", row.filter)), row.expected);
  }
}

TEST(refused_empty_selection, names_what_selected_nothing_and_lets_any_case_through) {
  const struct {
    const char* label;
    selection_options selection;
    std::string googletest_filter;
    std::optional<std::string> refusal;
  } rows[] = {
      {"something to run", rules({"emit"}), "", std::nullopt},
      {"a filter matching nothing", rules({"absent", "nowhere"}), "",
       "no case name contains 'absent' or 'nowhere'"},
      {"an exact filter that is only a substring", rules({"emit"}, {}, true), "",
       "no case is named 'emit'"},
      {"skips remove every selected case", rules({"emit"}, {"sentinel", "single"}), "",
       "--skip 'sentinel' or 'single' leaves no case"},
      {"GoogleTest's filter leaves nothing", rules({"emit"}), "*remind*",
       "no case matches --gtest_filter=*remind*"},
      {"only ignored cases: there are none", ignored_only(), "",
       "--ignored selects nothing: no case is ignored"},
      {"nothing selected, and --no-tests=pass",
       [] {
         selection_options selection = rules({"absent"});
         selection.empty_passes = true;
         return selection;
       }(),
       "", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const auto selected = select_cases(table, row.selection);
    const auto remaining = select_by_googletest_filter(selected, "suite", row.googletest_filter);
    const auto refusal = refused_empty_selection(table, row.selection, selected.size(),
                                                 remaining.size(), row.googletest_filter);
    EXPECT_EQ(refusal ? std::optional(refusal->message) : std::nullopt, row.refusal);
  }
}

TEST(select_cases, keeps_the_descriptors_whole) {
  const auto selected = select_cases(table, rules({"rollback"}));
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_STREQ(selected[0].file, "cases.cpp");
  EXPECT_EQ(selected[0].line, 5);
  EXPECT_EQ(selected[0].body, &no_body);
}

}  // namespace
}  // namespace vc::harness
