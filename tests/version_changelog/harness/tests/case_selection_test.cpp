/*
 * Checks how cases are picked from a name-sorted table in two stages, and when an empty pick is
 * refused. The harness's own filters and skips are applied first, then a GoogleTest-style filter
 * narrows what they left. Both stages return descriptors in table order, and the tables of rows
 * compare the resulting names. The refusal tests run both stages one after the other and hand over
 * the count after each, so the message can name the stage that emptied the selection. All rows
 * share one small table, so changing a name in it changes many expected lists.
 */
#include "harness/case_selection.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vc::harness {
namespace {

// Nothing here runs a case, so the rows can share one empty body; its address is used to check
// that a descriptor comes through intact.
void no_body() {}

// A table shaped like the suite's: sorted, with names that share pieces.
const case_descriptor table[] = {
    {"no_perch_skips_emission", "cases.cpp", 1, &no_body},
    {"sentinel_equal_no_emit", "cases.cpp", 2, &no_body},
    {"single_step_mismatch_emits_block", "cases.cpp", 3, &no_body},
    {"version_remind_missing_arg_exits_nonzero", "cases.cpp", 4, &no_body},
    {"version_remind_rollback_round_trip", "cases.cpp", 5, &no_body},
};

// With only filters given, this means substring matching and no skips. The exact flag covers
// filters and skips together, so a row cannot make just one of them exact.
selection_options rules(std::vector<std::string> filters, std::vector<std::string> skips = {},
                        bool exact = false) {
  selection_options selection;
  selection.filters = std::move(filters);
  selection.skips = std::move(skips);
  selection.exact = exact;
  return selection;
}

// Starts from the default options, so there are no name filters and an empty result can come only
// from the table holding no ignored case.
selection_options ignored_only() {
  selection_options selection;
  selection.ignored_only = true;
  return selection;
}

struct selection_case {
  std::string label;
  selection_options selection;
  std::vector<std::string> expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the row type. PrintToStringParamName turns the printed label into part of the test name, which
// is why labels are unique and hold only letters, digits and underscores.
void PrintTo(const selection_case& row, std::ostream* out) {
  *out << row.label;
}

// For example, "emit" picks "sentinel_equal_no_emit" and "single_step_mismatch_emits_block" but
// not "no_perch_skips_emission", where "emis" breaks the match. Adding the skip "sentinel" leaves
// just the second. With exact set, the skip "version_remind" equals no whole name and removes
// nothing.
const selection_case selection_cases[] = {
    {"no_filter_selects_all",
     {},
     {"no_perch_skips_emission", "sentinel_equal_no_emit", "single_step_mismatch_emits_block",
      "version_remind_missing_arg_exits_nonzero", "version_remind_rollback_round_trip"}},
    {"a_filter_is_a_substring",
     rules({"emit"}),
     {"sentinel_equal_no_emit", "single_step_mismatch_emits_block"}},
    {"filters_are_ored_in_table_order",
     rules({"rollback", "perch"}),
     {"no_perch_skips_emission", "version_remind_rollback_round_trip"}},
    {"exact_filter_must_equal_the_whole_name",
     rules({"sentinel_equal_no_emit", "version_remind"}, {}, true),
     {"sentinel_equal_no_emit"}},
    {"exact_filter_that_is_only_a_substring_selects_nothing", rules({"emit"}, {}, true), {}},
    {"skip_applies_after_the_filters",
     rules({"emit"}, {"sentinel"}),
     {"single_step_mismatch_emits_block"}},
    {"skip_alone_removes_from_all",
     rules({}, {"version_remind", "no_perch"}),
     {"sentinel_equal_no_emit", "single_step_mismatch_emits_block"}},
    {"exact_skip_needs_the_whole_name",
     rules({}, {"version_remind", "no_perch_skips_emission"}, true),
     {"sentinel_equal_no_emit", "single_step_mismatch_emits_block",
      "version_remind_missing_arg_exits_nonzero", "version_remind_rollback_round_trip"}},
    {"a_filter_matching_nothing_selects_nothing", rules({"absent"}), {}},
    {"filters_are_literal_not_globs", rules({"version_remind_*", "single-step"}), {}},
    {"only_ignored_cases_there_are_none", ignored_only(), {}},
};

class select_cases_by_rules : public ::testing::TestWithParam<selection_case> {};

TEST_P(select_cases_by_rules, filters_and_skips_choose_the_cases_in_table_order) {
  EXPECT_EQ(case_names(select_cases(table, GetParam().selection)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(selections, select_cases_by_rules, ::testing::ValuesIn(selection_cases),
                         ::testing::PrintToStringParamName());

struct googletest_filter_row {
  std::string label;
  std::string filter;
  std::vector<std::string> expected;
};

void PrintTo(const googletest_filter_row& row, std::ostream* out) {
  *out << row.label;
}

// The first two rows call case_names while this array is initialized, so the case table must stay
// defined above it. In the question mark row the positive patterns admit
// "single_step_mismatch_emits_block" and both "version_remind" cases; the part after "-" then
// drops the one containing "missing", which leaves two.
const googletest_filter_row googletest_filter_rows[] = {
    {"empty", "", case_names(table)},
    {"star", "*", case_names(table)},
    {"suite_and_substring",
     "suite.*remind*",
     {"version_remind_missing_arg_exits_nonzero", "version_remind_rollback_round_trip"}},
    {"two_positive_patterns",
     "*remind*:*perch*",
     {"no_perch_skips_emission", "version_remind_missing_arg_exits_nonzero",
      "version_remind_rollback_round_trip"}},
    {"negative_only",
     "-*remind*",
     {"no_perch_skips_emission", "sentinel_equal_no_emit", "single_step_mismatch_emits_block"}},
    {"question_mark_positive_then_negative",
     "*s?ngle*:*remind*-*missing*:*no_perch*",
     {"single_step_mismatch_emits_block", "version_remind_rollback_round_trip"}},
    // The pattern must match the whole name, suite included.
    {"bare_substring_matches_nothing", "remind", {}},
    {"other_suite", "other.*", {}},
};

class select_by_googletest_filter_rows : public ::testing::TestWithParam<googletest_filter_row> {};

TEST_P(select_by_googletest_filter_rows,
       matches_the_full_name_with_positive_then_negative_patterns) {
  // Patterns are matched against the suite and the case name joined by a dot, as in
  // "suite.version_remind_rollback_round_trip". That is why "suite.*remind*" finds two cases and
  // "other.*" finds none.
  EXPECT_EQ(case_names(select_by_googletest_filter(table, "suite", GetParam().filter)),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(filters, select_by_googletest_filter_rows,
                         ::testing::ValuesIn(googletest_filter_rows),
                         ::testing::PrintToStringParamName());

struct refusal_row {
  std::string label;
  selection_options selection;
  std::string googletest_filter;
  // Without a value the run is let through; otherwise this is the whole message expected.
  std::optional<std::string> refusal;
};

void PrintTo(const refusal_row& row, std::ostream* out) {
  *out << row.label;
}

// Each refusal names the last stage that had something to remove. With the filter "emit" and the
// GoogleTest filter "*remind*", the first stage keeps two cases and the second keeps none, so the
// message blames --gtest_filter.
const refusal_row refusal_rows[] = {
    {"something_to_run", rules({"emit"}), "", std::nullopt},
    {"a_filter_matching_nothing", rules({"absent", "nowhere"}), "",
     "no case name contains 'absent' or 'nowhere'"},
    {"an_exact_filter_that_is_only_a_substring", rules({"emit"}, {}, true), "",
     "no case is named 'emit'"},
    {"skips_remove_every_selected_case", rules({"emit"}, {"sentinel", "single"}), "",
     "--skip 'sentinel' or 'single' leaves no case"},
    {"googletest_filter_leaves_nothing", rules({"emit"}), "*remind*",
     "no case matches --gtest_filter=*remind*"},
    {"only_ignored_cases_there_are_none", ignored_only(), "",
     "--ignored selects nothing: no case is ignored"},
    {"nothing_selected_and_no_tests_pass",
     [] {
       // The rules helper has no parameter for this flag, so the row builds its options in a
       // lambda called on the spot. The filter is one that is refused in an earlier row, so the
       // flag alone makes the difference.
       selection_options selection = rules({"absent"});
       selection.empty_passes = true;
       return selection;
     }(),
     "", std::nullopt},
};

class refused_empty_selection_of : public ::testing::TestWithParam<refusal_row> {};

TEST_P(refused_empty_selection_of, names_what_selected_nothing_and_lets_any_case_through) {
  const refusal_row& row = GetParam();
  const auto selected = select_cases(table, row.selection);
  // The second stage must work on the output of the first, not on the table, or its count would
  // include cases the filters had already dropped.
  const auto remaining = select_by_googletest_filter(selected, "suite", row.googletest_filter);
  const auto refusal = refused_empty_selection(table, row.selection, selected.size(),
                                               remaining.size(), row.googletest_filter);
  // Reduced to the message so that both sides are optional strings: a missing refusal and a wrong
  // text fail through the same comparison.
  EXPECT_EQ(refusal ? std::optional(refusal->message) : std::nullopt, row.refusal);
}

INSTANTIATE_TEST_SUITE_P(selections, refused_empty_selection_of, ::testing::ValuesIn(refusal_rows),
                         ::testing::PrintToStringParamName());

TEST(select_cases, keeps_the_descriptors_whole) {
  const auto selected = select_cases(table, rules({"rollback"}));
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_STREQ(selected[0].file, "cases.cpp");
  // Each row of the table has its own line number, so 5 shows that the descriptor belongs to the
  // rollback case and was not mixed with another.
  EXPECT_EQ(selected[0].line, 5);
  EXPECT_EQ(selected[0].body, &no_body);
}

}  // namespace
}  // namespace vc::harness
