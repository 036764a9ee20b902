#include "harness/googletest_flags.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "file_io.hpp"
#include "temp_dir.hpp"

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

TEST(refused_googletest_flag, checks_a_flag_file_like_flags_given_directly) {
  const vc::temp_dir directory("flag-files", "flag-file directory");
  const std::string missing = (directory.path() / "missing").native();
  const struct {
    std::string content;
    std::string refusal;  // empty: accepted
  } rows[] = {
      {"--gtest_filter=*mismatch*\n\n--gtest_output=xml:r.xml\n--gtest_brief=1", ""},
      {"--gtest_filter=*\n--gtest_ouptut=xml:r.xml\n", "Unrecognized option: 'gtest_ouptut' (in"},
      {"--gtest_repeat=twice\n", "argument for --gtest_repeat must be a number (was twice) (in"},
      {"--gtest_output\n", "Argument to option 'gtest_output' missing (in"},
      {"mismatch\n", "'mismatch' in --gtest_flagfile "},
      {"--gtest_flagfile=" + missing + "\n", "--gtest_flagfile cannot be given inside a flag file"},
  };
  int number = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.content);
    const std::filesystem::path file = directory.path() / ("flags-" + std::to_string(++number));
    vc::write_file(file, row.content);
    const auto refusal = refused_googletest_flag({"--gtest_flagfile=" + file.native()});
    if (row.refusal.empty()) {
      EXPECT_EQ(refusal ? refusal->message : "", "");
    } else {
      ASSERT_TRUE(refusal.has_value()) << "accepted";
      EXPECT_THAT(refusal->message, ::testing::StartsWith(row.refusal));
      EXPECT_THAT(refusal->message, ::testing::HasSubstr(file.native()));
    }
  }
  const auto unreadable = refused_googletest_flag({"--gtest_flagfile=" + missing});
  EXPECT_EQ(unreadable ? unreadable->message : "",
            "cannot read --gtest_flagfile " + missing + ": No such file or directory");
}

}  // namespace
}  // namespace vc::harness
