/*
 * Runs small case bodies through run_case_body with GoogleTest's reporter intercepted, and checks
 * that an exception leaving a body becomes one fatal failure with the right message, file and
 * line. A table drives the main test; its failing checks record their own line in shared variables
 * just before they throw, and the rows hold pointers to those, so a body must run before its line
 * is read. Two further tests cover the tool run appended to a message and the shortening of paths.
 */
#include "harness/case_boundary.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "check.hpp"
#include "last_tool_run.hpp"

namespace vc::harness {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The lines of the checks below, as each records it just before failing.
int check_line = 0;
// The bodies set these to __LINE__ + 1, so each check has to stay on the line directly below its
// assignment.
int run_b_line = 0;

void passes() {}
void fails_a_check() {
  check_line = __LINE__ + 1;
  check(false, "sentinel must exist\ngot: \"\"");
}
// Run A's context ends before run B's opens, and the row expects only "during run B": a finished
// context must leave nothing in the message.
void fails_in_run_b() {
  { const failure_context run("run A"); }
  const failure_context run("run B");
  run_b_line = __LINE__ + 1;
  check_eq(1, 2, "exactly one row expected");
}
// Not a failed check, so there is no check line to report; the row expects the case's declared
// file and line instead, with the project root stripped.
void fails_in_a_fixture() {
  throw std::filesystem::filesystem_error("cannot create directory", "/sandbox/vyrery",
                                          std::make_error_code(std::errc::permission_denied));
}
// An int has no what(), so the row expects a fixed text in place of a message.
void throws_something_else() {
  throw 42;
}

// What the boundary reports for the case; taken with no trace active, which would join the text.
std::vector<::testing::TestPartResult> results_of(const case_descriptor& descriptor) {
  ::testing::TestPartResultArray results;
  {
    // Must end with this block: while it lives, failures on this thread go to the array, and the
    // callers' own expectations would be swallowed too.
    const ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    run_case_body(descriptor);
  }
  std::vector<::testing::TestPartResult> copied;
  for (int i = 0; i < results.size(); ++i) copied.push_back(results.GetTestPartResult(i));
  return copied;
}

// This file as the boundary names it: relative to the project root, however it was compiled.
std::string this_file() {
  return "tests/version_changelog/harness/tests/case_boundary_test.cpp";
}

// The message of the error fails_in_a_fixture throws.
std::string fixture_error() {
  return std::filesystem::filesystem_error("cannot create directory", "/sandbox/vyrery",
                                           std::make_error_code(std::errc::permission_denied))
      .what();
}

// Named objects, because the rows hold a pointer to the expected line and cannot point at a
// literal.
const int declared_at_30 = 30;
const int declared_at_40 = 40;

struct boundary_case {
  case_descriptor descriptor;
  std::string expected_message;  // empty: the case passes
  std::string expected_file;
  const int* expected_line;  // read after the case ran
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name for a failing row
// instead of its raw bytes.
void PrintTo(const boundary_case& row, std::ostream* out) {
  *out << row.descriptor.name;
}

const boundary_case boundary_cases[] = {
    {{"passes", "/src/cases_a.cpp", 10, &passes}, "", "", nullptr},
    {{"fails_a_check", "/src/cases_b.cpp", 20, &fails_a_check},
     "sentinel must exist\ngot: \"\"",
     this_file(),
     &check_line},
    {{"fails_in_run_b", "/src/cases_b.cpp", 25, &fails_in_run_b},
     "exactly one row expected\n  left: 1\n right: 2\nduring run B",
     this_file(),
     &run_b_line},
    {{"fails_in_a_fixture", VC_PROJECT_ROOT "/tests/cases_c.cpp", 30, &fails_in_a_fixture},
     fixture_error(),
     "tests/cases_c.cpp",
     &declared_at_30},
    {{"throws_something_else", "/src/cases_d.cpp", 40, &throws_something_else},
     "unknown exception",
     "/src/cases_d.cpp",
     &declared_at_40},
};

class case_boundary : public ::testing::TestWithParam<boundary_case> {};

TEST_P(case_boundary, turns_an_escaping_exception_into_one_fatal_failure_at_the_check_or_case) {
  const boundary_case& c = GetParam();
  const std::vector<::testing::TestPartResult> results = results_of(c.descriptor);
  // Returns before expected_line is read, which is null in the passing row.
  if (c.expected_message.empty()) {
    EXPECT_TRUE(results.empty());
    return;
  }
  // Has to be an ASSERT, since front() on an empty vector is undefined.
  ASSERT_EQ(results.size(), 1u);
  const ::testing::TestPartResult& result = results.front();
  EXPECT_EQ(result.type(), ::testing::TestPartResult::kFatalFailure);
  EXPECT_EQ(std::string(result.file_name()), c.expected_file);
  EXPECT_EQ(result.line_number(), *c.expected_line);
  EXPECT_EQ(std::string(result.message()), c.expected_message);
}

INSTANTIATE_TEST_SUITE_P(cases, case_boundary, ::testing::ValuesIn(boundary_cases),
                         [](const ::testing::TestParamInfo<boundary_case>& info) {
                           return std::string(info.param.descriptor.name);
                         });

void fails_after_a_run() {
  process_command command;
  command.program = "/build/vyr";
  command.args = {"version-remind", "not a version"};
  remember_tool_run(command, {.output = RunOutput{{1, 0}, "", "vyr: bad\x1b[0m\n"}});
  check(false, "exit non-zero: exit status: 1");
}

TEST(run_case_body, a_failure_after_a_tool_run_shows_the_run_after_the_message) {
  const auto results =
      results_of({"fails_after_a_run", "/src/cases_e.cpp", 50, &fails_after_a_run});
  ASSERT_EQ(results.size(), 1u);
  // The block's later lines (input, environment, replay) are the last run's own test's.
  EXPECT_THAT(std::string(results.front().message()),
              ::testing::StartsWith("exit non-zero: exit status: 1\n"
                                    "last tool run:\n"
                                    "  arguments: version-remind \"not a version\"\n"
                                    "  executable: /build/vyr\n"
                                    "  ended: exit status: 1\n"
                                    "  stdout: (empty)\n"
                                    "  stderr: \"vyr: bad\\u001b[0m\\n\" (13 bytes)\n"));
  // The next case starts afresh: no run of an earlier case is shown.
  const auto next = results_of({"fails_a_check", "/src/cases_b.cpp", 20, &fails_a_check});
  ASSERT_EQ(next.size(), 1u);
  EXPECT_THAT(std::string(next.front().message()), ::testing::Not(HasSubstr("last tool run")));
}

// The root has to match whole directories: "/work/p" is a textual prefix of "/work/project/a.cpp",
// yet that path stays as it is. A trailing slash on the root makes no difference, and an empty
// root strips nothing.
TEST(project_relative, strips_the_root_only_from_paths_under_it) {
  EXPECT_EQ(project_relative("/work/p/tests/a.cpp", "/work/p"), "tests/a.cpp");
  EXPECT_EQ(project_relative("/work/p/tests/a.cpp", "/work/p/"), "tests/a.cpp");
  EXPECT_EQ(project_relative("/work/project/a.cpp", "/work/p"), "/work/project/a.cpp");
  EXPECT_EQ(project_relative("/elsewhere/a.cpp", "/work/p"), "/elsewhere/a.cpp");
  EXPECT_EQ(project_relative("a.cpp", ""), "a.cpp");
}

}  // namespace
}  // namespace vc::harness
