#include "harness/command_line_split.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vc::harness {
namespace {

using strings = std::vector<std::string>;

struct split_case {
  std::vector<const char*> arguments;
  strings googletest;
  strings harness;
};

TEST(split_arguments, google_test_flags_before_the_end_of_options_go_to_google_test) {
  const split_case cases[] = {
      {{}, {}, {}},
      {{"--exact", "name"}, {}, {"--exact", "name"}},
      {{"--gtest_output=xml:/tmp/out.xml", "name", "--gtest_filter=version_changelog.x"},
       {"--gtest_output=xml:/tmp/out.xml", "--gtest_filter=version_changelog.x"},
       {"name"}},
      {{"--gtest_list_tests"}, {"--gtest_list_tests"}, {}},
      // After "--" a "--gtest_" text is a name filter like any other.
      {{"--gtest_brief=1", "--", "--gtest_list_tests"},
       {"--gtest_brief=1"},
       {"--", "--gtest_list_tests"}},
      // Only the exact prefix counts.
      {{"--gtest", "-gtest_list_tests", "gtest_x"},
       {},
       {"--gtest", "-gtest_list_tests", "gtest_x"}},
  };
  for (const split_case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    std::vector<const char*> argv{"/build/version_changelog"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const split_command_line split = split_arguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(split.program_name, "/build/version_changelog");
    EXPECT_EQ(split.googletest_flags, c.googletest);
    EXPECT_EQ(split.harness_arguments, c.harness);
  }
}

TEST(split_arguments, an_empty_argv_still_names_the_program) {
  const split_command_line split = split_arguments(0, nullptr);
  EXPECT_EQ(split.program_name, "version_changelog");
  EXPECT_TRUE(split.googletest_flags.empty());
  EXPECT_TRUE(split.harness_arguments.empty());
}

}  // namespace
}  // namespace vc::harness
