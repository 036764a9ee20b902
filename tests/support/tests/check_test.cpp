/*
 * Pins the exact text that failing checks report and confirms that passing checks stay silent.
 * Each table row holds a step that must fail; failure_of runs it and turns the thrown case_failure
 * into a string to compare.
 */
#include "check.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "case_failure_of.hpp"

namespace {

using vc::testing::failure_of;

struct failed_check_row {
  std::string label;
  // A plain function pointer, so the row lambdas cannot capture; each step carries its own
  // operands.
  void (*step)();
  std::string report;
};

// Also supplies the test name through PrintToStringParamName, so labels must be unique and use
// only letters, digits and underscores.
void PrintTo(const failed_check_row& row, std::ostream* out) {
  *out << row.label;
}

// Searching "abc" for "B" must fail, which pins case-sensitive matching. The check_eq rows expect
// both operands after the message, strings quoted and escaped, numbers bare.
const failed_check_row failed_check_rows[] = {
    {"truth", [] { vc::check(false, "must hold"); }, "must hold"},
    {"contains", [] { vc::check_contains("abc", "B", "needs B"); }, "needs B"},
    {"not_contains", [] { vc::check_not_contains("abc", "b", "no b"); }, "no b"},
    {"equal_strings",
     [] { vc::check_eq(std::string("1.10.9"), std::string("1.10.10"), "versions differ"); },
     "versions differ\n  left: \"1.10.9\"\n right: \"1.10.10\""},
    {"equal_numbers", [] { vc::check_eq(std::int64_t{2}, 1, "one row"); },
     "one row\n  left: 2\n right: 1"},
    {"string_with_quote", [] { vc::check_eq(std::string("a\"b"), "a", "quoted"); },
     "quoted\n  left: \"a\\\"b\"\n right: \"a\""},
    {"absent", [] { vc::require(std::optional<int>{}, "spool body"); }, "spool body"},
    {"absent_no_text", [] { vc::require(std::optional<int>{}); }, "required value is absent"},
};

class failed_check : public ::testing::TestWithParam<failed_check_row> {};

TEST_P(failed_check, throws_case_failure_with_its_message) {
  EXPECT_EQ(failure_of(GetParam().step), GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(checks, failed_check, ::testing::ValuesIn(failed_check_rows),
                         ::testing::PrintToStringParamName());

TEST(check, passing_checks_do_not_throw) {
  EXPECT_NO_THROW(vc::check(true, "x"));
  EXPECT_NO_THROW(vc::check_contains("<old>1.10.9</old>", "1.10.9", "x"));
  EXPECT_NO_THROW(vc::check_eq(std::string("a"), "a", "x"));
  EXPECT_EQ(vc::require(std::optional<std::string>("body"), "x"), "body");
}

TEST(check, case_failure_is_a_runtime_error) {
  try {
    vc::fail("stop here");
    // Runs only if fail comes back without throwing.
    FAIL() << "fail returned";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "stop here");
  }
}

}  // namespace
