#include "harness/case_boundary.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "check.hpp"

namespace vc::harness {
namespace {

void passes() {}
void fails_a_check() {
  throw case_failure("sentinel must exist\ngot: \"\"");
}
void fails_in_a_fixture() {
  throw std::filesystem::filesystem_error("cannot create directory", "/sandbox/vyrery",
                                          std::make_error_code(std::errc::permission_denied));
}
void throws_something_else() {
  throw 42;
}

// What the boundary reports for the case; taken with no trace active, which would join the text.
std::vector<::testing::TestPartResult> results_of(const case_descriptor& descriptor) {
  ::testing::TestPartResultArray results;
  {
    const ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    run_case_body(descriptor);
  }
  std::vector<::testing::TestPartResult> copied;
  for (int i = 0; i < results.size(); ++i) copied.push_back(results.GetTestPartResult(i));
  return copied;
}

struct boundary_case {
  case_descriptor descriptor;
  std::string expected_message;  // empty: the case passes
};

TEST(run_case_body, an_escaping_exception_becomes_one_fatal_failure_at_the_case) {
  const std::string fixture_error =
      std::filesystem::filesystem_error("cannot create directory", "/sandbox/vyrery",
                                        std::make_error_code(std::errc::permission_denied))
          .what();
  const boundary_case cases[] = {
      {{"passes", "/src/cases_a.cpp", 10, &passes}, ""},
      {{"fails_a_check", "/src/cases_b.cpp", 20, &fails_a_check}, "sentinel must exist\ngot: \"\""},
      {{"fails_in_a_fixture", "/src/cases_c.cpp", 30, &fails_in_a_fixture}, fixture_error},
      {{"throws_something_else", "/src/cases_d.cpp", 40, &throws_something_else},
       "unknown exception"},
  };
  for (const boundary_case& c : cases) {
    const std::vector<::testing::TestPartResult> results = results_of(c.descriptor);
    SCOPED_TRACE(std::string(c.descriptor.name));
    if (c.expected_message.empty()) {
      EXPECT_TRUE(results.empty());
      continue;
    }
    ASSERT_EQ(results.size(), 1u);
    const ::testing::TestPartResult& result = results.front();
    EXPECT_EQ(result.type(), ::testing::TestPartResult::kFatalFailure);
    EXPECT_STREQ(result.file_name(), c.descriptor.file);
    EXPECT_EQ(result.line_number(), c.descriptor.line);
    EXPECT_EQ(std::string(result.message()), c.expected_message);
  }
}

}  // namespace
}  // namespace vc::harness
