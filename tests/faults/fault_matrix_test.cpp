// Runs the suite against each deliberately broken tool: exactly the expected cases fail, each with
// its own check's message, every other case passes, and no sandbox is left behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fault_matrix_rows.hpp"
#include "suite_cases.hpp"
#include "suite_invocation.hpp"
#include "suite_report.hpp"

namespace faults {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::string with_tmpdir(std::string text, const std::string& tmpdir) {
  const std::string token = "{tmpdir}";
  // The search goes on from the place just replaced, so a text with several tokens has them all
  // filled in, and one without a token comes back unchanged.
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
    text.replace(at, token.size(), tmpdir);
  }
  return text;
}

selftest::environment_changes environment_for(const fault_row& row) {
  // All four settings are passed for every row, defaults included: a row that names only an effect
  // sends "always" and two empty texts.
  return {
      {"VYR_BIN", FAULTY_VYR_PATH},
      {"VYR_FAULT", row.fault.effect},
      {"VYR_FAULT_WHEN", row.fault.when},
      {"VYR_FAULT_TEXT", row.fault.text},
      {"VYR_FAULT_WITH", row.fault.replacement},
  };
}

// Rows list their failures in whatever order reads best, while the report is compared in name
// order. Duplicates are kept, so a case listed twice makes the comparison fail.
std::vector<std::string> sorted_names(const std::vector<expected_failure>& failures) {
  std::vector<std::string> names;
  for (const expected_failure& failure : failures) names.emplace_back(failure.case_name);
  std::ranges::sort(names);
  return names;
}

class fault_matrix : public ::testing::TestWithParam<fault_row> {};

}  // namespace

// Names the row in GoogleTest's messages instead of dumping its bytes.
void PrintTo(const fault_row& row, std::ostream* out) {
  *out << row.label;
}

namespace {

TEST_P(fault_matrix, suite_fails_exactly_the_cases_that_check_it) {
  const fault_row& row = GetParam();
  const selftest::suite_run run = selftest::run_suite({}, environment_for(row));
  const std::string& out = run.output.stdout_bytes;
  SCOPED_TRACE("suite stdout:\n" + out);
  const selftest::suite_report report = selftest::parse_report(out);

  std::vector<std::string> reported;
  for (const auto& [name, result] : report.results) reported.push_back(name);
  // Stops the test here if a case is missing or extra, because the counts below rely on a complete
  // report.
  ASSERT_THAT(reported, ::testing::ElementsAreArray(selftest::suite_cases))
      << "the report must list all sixteen cases in name order";

  const std::vector<std::string> expected = sorted_names(row.failures);
  EXPECT_EQ(report.named("FAILED"), expected) << "the failing cases";
  // Together with the check above, this rules out a third kind of result: 14 expected failures
  // leave exactly 2 cases that must say ok.
  EXPECT_EQ(report.named("ok").size(), selftest::suite_cases.size() - expected.size())
      << "every case not expected to fail must pass";
  for (const expected_failure& failure : row.failures) {
    SCOPED_TRACE(std::string(failure.case_name));
    const auto block = report.outputs.find(failure.case_name);
    // Must stop the test, since the next line reads through the iterator.
    ASSERT_NE(block, report.outputs.end()) << "a failing case shows its output block";
    EXPECT_THAT(block->second, HasSubstr(with_tmpdir(failure.message, run.tmpdir.native())));
    // A message that shows no offending value has nothing more to look for.
    if (!failure.shows.empty()) {
      EXPECT_THAT(block->second, HasSubstr(with_tmpdir(failure.shows, run.tmpdir.native())));
    }
  }

  // With 14 failures the closing line reads "FAILED. 2 passed; 14 failed" and the exit status is
  // 101; with none it reads "ok. 16 passed; 0 failed" and the status is 0.
  const std::size_t failed = expected.size();
  EXPECT_THAT(report.closing_line,
              ::testing::StartsWith(std::string("test result: ") + (failed == 0 ? "ok" : "FAILED") +
                                    ". " + std::to_string(selftest::suite_cases.size() - failed) +
                                    " passed; " + std::to_string(failed) +
                                    " failed; 0 ignored; 0 measured; 0 filtered out;"));
  EXPECT_EQ(run.output.status.text(), failed == 0 ? "exit status: 0" : "exit status: 101");
  EXPECT_EQ(run.output.stderr_bytes, "") << "the cases' output is captured into the report";
  EXPECT_THAT(run.left_behind, IsEmpty()) << "every sandbox is removed, failed case or not";
}

// GoogleTest calls fault_rows when it registers the tests, after static initialisation, so the
// string constants in the other source file are ready by then.
INSTANTIATE_TEST_SUITE_P(faults, fault_matrix, ::testing::ValuesIn(fault_rows()),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace faults
