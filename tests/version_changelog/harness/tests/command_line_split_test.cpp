/*
 * Checks how a command line is divided between GoogleTest and the harness. Arguments starting with
 * "--gtest_" go to GoogleTest until a "--" is met; the others go to the harness, and both lists
 * keep the order given. The "--" itself stays with the harness arguments, because the harness
 * parser needs it to read what follows as names.
 */
#include "harness/command_line_split.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vc::harness {
namespace {

using strings = std::vector<std::string>;

struct split_case {
  std::string label;
  // Holds what follows the program name; the test puts that in front. The pointers refer to string
  // literals, so copying them into argv is enough.
  std::vector<const char*> arguments;
  strings googletest;
  strings harness;
};

void PrintTo(const split_case& row, std::ostream* out) {
  *out << row.label;
}

const split_case split_cases[] = {
    {"no_arguments", {}, {}, {}},
    {"harness_only", {"--exact", "name"}, {}, {"--exact", "name"}},
    {"googletest_flags_around_a_name",
     {"--gtest_output=xml:/tmp/out.xml", "name", "--gtest_filter=version_changelog.x"},
     {"--gtest_output=xml:/tmp/out.xml", "--gtest_filter=version_changelog.x"},
     {"name"}},
    {"googletest_only", {"--gtest_list_tests"}, {"--gtest_list_tests"}, {}},
    // After "--" a "--gtest_" text is a name filter like any other.
    {"googletest_flag_after_end_of_options",
     {"--gtest_brief=1", "--", "--gtest_list_tests"},
     {"--gtest_brief=1"},
     {"--", "--gtest_list_tests"}},
    // Only the exact prefix counts.
    {"near_prefixes",
     {"--gtest", "-gtest_list_tests", "gtest_x"},
     {},
     {"--gtest", "-gtest_list_tests", "gtest_x"}},
};

class split_arguments_flags : public ::testing::TestWithParam<split_case> {};

TEST_P(split_arguments_flags, google_test_flags_before_the_end_of_options_go_to_google_test) {
  const split_case& c = GetParam();
  std::vector<const char*> argv{"/build/version_changelog"};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  // The program name takes slot 0, so the count passed is one more than the row's arguments: 1 for
  // the row without any.
  const split_command_line split = split_arguments(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(split.program_name, "/build/version_changelog");
  EXPECT_EQ(split.googletest_flags, c.googletest);
  EXPECT_EQ(split.harness_arguments, c.harness);
}

INSTANTIATE_TEST_SUITE_P(command_lines, split_arguments_flags, ::testing::ValuesIn(split_cases),
                         ::testing::PrintToStringParamName());

// With a count of 0 there is no slot 0 to read, so a fixed name is used and the null pointer is
// not followed.
TEST(split_arguments, an_empty_argv_still_names_the_program) {
  const split_command_line split = split_arguments(0, nullptr);
  EXPECT_EQ(split.program_name, "version_changelog");
  EXPECT_TRUE(split.googletest_flags.empty());
  EXPECT_TRUE(split.harness_arguments.empty());
}

}  // namespace
}  // namespace vc::harness
