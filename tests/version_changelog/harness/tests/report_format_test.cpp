/*
 * Pins the exact text of the harness's listing and run report, down to blank lines and colour
 * codes. The functions under test return strings, so nothing is captured from a terminal. In a run
 * the pieces follow one another: the header, then a start text and a result for each case, with
 * failure texts kept in the case's report, and last the footer. The tally turns the reports, the
 * size of the table and the elapsed time into the totals the footer prints. The style decides
 * between words and single characters, and whether colour and the output of passed cases appear.
 */
#include "harness/report_format.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vc::harness {
namespace {

// The three flags are, in order, quiet, colour and showing the output of passed cases. They are
// set by position, so reordering the fields would silently change what these styles mean.
constexpr report_style plain{false, false, false};
constexpr report_style quiet{true, false, false};
constexpr report_style colored{false, true, false};
constexpr report_style show_output{false, false, true};
constexpr report_style quiet_colored{true, true, false};

TEST(list_text, names_each_case_then_counts) {
  const std::vector<std::string> two{"alpha_case", "beta_case"};
  const std::vector<std::string> one{"alpha_case"};
  // The second argument asks for the short form, which drops the blank line and the count. The
  // count says "1 test" but "0 tests", and with no cases it stands without a blank line before it.
  EXPECT_EQ(list_text(two, false), "alpha_case: test\nbeta_case: test\n\n2 tests, 0 benchmarks\n");
  EXPECT_EQ(list_text(one, false), "alpha_case: test\n\n1 test, 0 benchmarks\n");
  EXPECT_EQ(list_text({}, false), "0 tests, 0 benchmarks\n");
  EXPECT_EQ(list_text(two, true), "alpha_case: test\nbeta_case: test\n");
}

TEST(run_header, is_a_blank_line_then_the_count) {
  EXPECT_EQ(run_header(16), "\nrunning 16 tests\n");
  EXPECT_EQ(run_header(1), "\nrunning 1 test\n");
  EXPECT_EQ(run_header(0), "\nrunning 0 tests\n");
}

struct result_case {
  std::string label;
  case_outcome outcome;
  report_style style;
  std::string expected;
};

void PrintTo(const result_case& row, std::ostream* out) {
  *out << row.label;
}

// A quiet result has no line break, so the characters of successive cases form one row. The colour
// codes wrap just the word or character: 32 is green, 31 is red and 0 resets, and the break comes
// after the reset.
const result_case result_cases[] = {
    {"passed_plain", case_outcome::passed, plain, "ok\n"},
    {"failed_plain", case_outcome::failed, plain, "FAILED\n"},
    {"ignored_plain", case_outcome::ignored, plain, "ignored\n"},
    {"passed_quiet", case_outcome::passed, quiet, "."},
    {"failed_quiet", case_outcome::failed, quiet, "F"},
    {"ignored_quiet", case_outcome::ignored, quiet, "i"},
    {"passed_colored", case_outcome::passed, colored, "\x1b[32mok\x1b[0m\n"},
    {"failed_colored", case_outcome::failed, colored, "\x1b[31mFAILED\x1b[0m\n"},
    {"failed_quiet_colored", case_outcome::failed, quiet_colored, "\x1b[31mF\x1b[0m"},
};

class case_result_text_of : public ::testing::TestWithParam<result_case> {};

TEST_P(case_result_text_of, is_a_word_per_line_or_a_character_when_quiet) {
  EXPECT_EQ(case_result_text(GetParam().outcome, GetParam().style), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(outcomes, case_result_text_of, ::testing::ValuesIn(result_cases),
                         ::testing::PrintToStringParamName());

TEST(slow_case_text, names_the_case_on_a_line_of_its_own_then_resumes_the_result_line) {
  // The notice interrupts a line that already reads "test ... ", so it begins with a break and
  // then repeats that start for the result to follow. In quiet style there was no such start, so
  // nothing is repeated.
  EXPECT_EQ(slow_case_text("no_perch_skips_emission", std::chrono::seconds(60), plain),
            "\ntest no_perch_skips_emission has been running for over 60 seconds\n"
            "test no_perch_skips_emission ... ");
  EXPECT_EQ(slow_case_text("no_perch_skips_emission", std::chrono::seconds(60), quiet),
            "\ntest no_perch_skips_emission has been running for over 60 seconds\n");
}

TEST(case_start_text, names_the_case_before_it_runs_unless_quiet) {
  EXPECT_EQ(case_start_text("no_perch_skips_emission", plain), "test no_perch_skips_emission ... ");
  EXPECT_EQ(case_start_text("no_perch_skips_emission", quiet), "");
}

// The message gets a closing line break only if it lacks one. With a null file the location is
// left out altogether, so the line -1 is never shown.
TEST(failure_text, gives_the_location_then_the_whole_message) {
  EXPECT_EQ(failure_text("/src/cases.cpp", 42, "expected a\ngot: b"),
            "failed at /src/cases.cpp:42:\nexpected a\ngot: b\n");
  EXPECT_EQ(failure_text("/src/cases.cpp", 42, "ends with a break\n"),
            "failed at /src/cases.cpp:42:\nends with a break\n");
  EXPECT_EQ(failure_text(nullptr, -1, "no location"), "failed:\nno location\n");
}

TEST(tally, counts_outcomes_and_the_cases_that_did_not_run) {
  const std::vector<case_report> reports{{"a", case_outcome::passed, ""},
                                         {"b", case_outcome::failed, "x"},
                                         {"c", case_outcome::passed, ""},
                                         {"d", case_outcome::ignored, ""}};
  const run_totals totals = tally(reports, 16, 1.5);
  EXPECT_EQ(totals.passed, 2u);
  EXPECT_EQ(totals.failed, 1u);
  EXPECT_EQ(totals.ignored, 1u);
  EXPECT_EQ(totals.measured, 0u);
  // Cases that did not run are the table size less the reports: 16 - 4 = 12. The ignored case has
  // a report, so it is not counted here.
  EXPECT_EQ(totals.filtered_out, 12u);
  EXPECT_EQ(totals.seconds, 1.5);
}

// A run of three cases out of a table of sixteen: one failed, one passed with notes, one silent.
class run_footer_text : public ::testing::Test {
 protected:
  // Must stay declared before the totals, because members are initialized in order of declaration
  // and the totals are computed from this list.
  const std::vector<case_report> reports{
      {"beta_case", case_outcome::failed, "NOTE: a note\nfailed at /c.cpp:7:\nbroken\n"},
      {"alpha_case", case_outcome::passed, "NOTE: passing note\n"},
      {"gamma_case", case_outcome::passed, ""},
  };
  const run_totals totals = tally(reports, 16, 0.126);
};

// The note of the passed case is absent, since only failures show their output in this style. The
// totals give 16 - 3 = 13 filtered out, and 0.126 seconds is rounded to 0.13.
TEST_F(run_footer_text, lists_failures_with_their_output_then_the_closing_line) {
  EXPECT_EQ(run_footer(reports, totals, plain),
            "\nfailures:\n"
            "\n"
            "---- beta_case stdout ----\n"
            "NOTE: a note\n"
            "failed at /c.cpp:7:\n"
            "broken\n"
            "\n"
            "\nfailures:\n"
            "    beta_case\n"
            "\ntest result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 13 filtered out; "
            "finished in 0.13s\n\n");
}

// The silent "gamma_case" is listed by name but gets no output block. The check covers just the
// start of the footer, up to the failures section that must come next.
TEST_F(run_footer_text, show_output_adds_the_successes_section) {
  const std::string footer = run_footer(reports, totals, show_output);
  const std::string successes =
      "\nsuccesses:\n"
      "\n"
      "---- alpha_case stdout ----\n"
      "NOTE: passing note\n"
      "\n"
      "\nsuccesses:\n"
      "    alpha_case\n"
      "    gamma_case\n";
  EXPECT_TRUE(footer.starts_with(successes + "\nfailures:\n")) << footer;
}

TEST_F(run_footer_text, failed_names_are_sorted) {
  // The reports come in as zeta, then eta, and the names must come out the other way round. With
  // no output to show there are no blocks, so the two "failures:" headings follow each other
  // directly.
  const std::vector<case_report> failed{{"zeta_case", case_outcome::failed, ""},
                                        {"eta_case", case_outcome::failed, ""}};
  EXPECT_EQ(run_footer(failed, tally(failed, 2, 0.0), plain),
            "\nfailures:\n"
            "\nfailures:\n"
            "    eta_case\n"
            "    zeta_case\n"
            "\ntest result: FAILED. 0 passed; 2 failed; 0 ignored; 0 measured; 0 filtered out; "
            "finished in 0.00s\n\n");
}

TEST(run_footer_all_passed, is_the_closing_line_alone) {
  const std::vector<case_report> passed{{"alpha_case", case_outcome::passed, "NOTE: kept\n"}};
  const run_totals totals = tally(passed, 16, 2.0);
  EXPECT_EQ(run_footer(passed, totals, plain),
            "\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 15 filtered out; "
            "finished in 2.00s\n\n");
  EXPECT_EQ(run_footer(passed, totals, colored),
            "\ntest result: \x1b[32mok\x1b[0m. 1 passed; 0 failed; 0 ignored; 0 measured; "
            "15 filtered out; finished in 2.00s\n\n");
  // An empty run still reads "ok": the result word depends on failures, not on whether something
  // passed.
  EXPECT_EQ(run_footer({}, tally({}, 16, 0.0), plain),
            "\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 16 filtered out; "
            "finished in 0.00s\n\n");
}

}  // namespace
}  // namespace vc::harness
