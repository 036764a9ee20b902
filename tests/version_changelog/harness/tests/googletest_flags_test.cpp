#include "harness/googletest_flags.hpp"

#include <gtest/gtest.h>

namespace vc::harness {
namespace {

TEST(refused_googletest_flag, passes_known_flags_in_their_forms_and_names_the_first_bad_one) {
  const struct {
    std::vector<std::string> flags;
    std::string refusal;  // empty: accepted
  } rows[] = {
      {{}, ""},
      {{"--gtest_output=xml:report.xml", "--gtest_filter=*mismatch*", "--gtest_list_tests"}, ""},
      {{"--gtest_also_run_disabled_tests", "--gtest_shuffle=0", "--gtest_repeat=-1"}, ""},
      {{"--gtest_random_seed=42", "--gtest_color=no", "--gtest_brief=1"}, ""},
      // GoogleTest's own internal flags are its business.
      {{"--gtest_internal_run_death_test=a.cc|3"}, ""},
      {{"--gtest_ouptut=xml:r.xml"}, "Unrecognized option: 'gtest_ouptut'"},
      {{"--gtest_filter=x", "--gtest_lits_tests"}, "Unrecognized option: 'gtest_lits_tests'"},
      {{"--gtest_"}, "Unrecognized option: 'gtest_'"},
      {{"--gtest_output"}, "Argument to option 'gtest_output' missing"},
      {{"--gtest_filter"}, "Argument to option 'gtest_filter' missing"},
      {{"--gtest_repeat=twice"}, "argument for --gtest_repeat must be a number (was twice)"},
      {{"--gtest_random_seed="}, "argument for --gtest_random_seed must be a number (was )"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.flags));
    const auto refusal = refused_googletest_flag(row.flags);
    EXPECT_EQ(refusal ? refusal->message : "", row.refusal);
  }
}

}  // namespace
}  // namespace vc::harness
