/*
 * Checks how --gtest_flagfile arguments are replaced by the flags in the file they name. Each test
 * writes or omits a file in a temporary directory, expands an argument list and looks at which
 * side of the returned variant is filled: the new list or an error. Other flags pass through
 * unchecked, even misspelled ones, and a line that is not a flag or names another flag file causes
 * a refusal.
 */
#include "harness/googletest_flags.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "file_io.hpp"
#include "temp_dir.hpp"

namespace vc::harness {
namespace {

using strings = std::vector<std::string>;

// An empty refusal marks a row as accepted, so only then is the expanded list compared.
struct flag_file_case {
  const char* name;
  std::string content;
  strings expanded;     // when accepted
  std::string refusal;  // the start of the refusal, when refused
};

void PrintTo(const flag_file_case& row, std::ostream* out) {
  *out << row.name;
}

class expand_flag_files_test : public ::testing::TestWithParam<flag_file_case> {
 protected:
  // GoogleTest builds a new fixture for each test, so every row writes its file into a directory
  // of its own.
  vc::temp_dir directory_{"flag-files", "flag-file directory"};
};

TEST_P(expand_flag_files_test, puts_a_flag_files_lines_in_its_place_or_refuses_it) {
  const flag_file_case& c = GetParam();
  const std::filesystem::path file = directory_.path() / "flags";
  vc::write_file(file, c.content);
  // The flags on both sides show that the file's lines land exactly where the flag stood: for an
  // empty file the result is just --gtest_brief=1 and --gtest_shuffle.
  const auto result = expand_flag_files(
      {"--gtest_brief=1", "--gtest_flagfile=" + file.native(), "--gtest_shuffle"});
  if (c.refusal.empty()) {
    // The streamed std::get runs only when the assertion fails, which is when the variant holds
    // the error; on success it would throw.
    ASSERT_TRUE(std::holds_alternative<strings>(result)) << std::get<option_error>(result).message;
    strings expected{"--gtest_brief=1"};
    expected.insert(expected.end(), c.expanded.begin(), c.expanded.end());
    expected.push_back("--gtest_shuffle");
    EXPECT_EQ(std::get<strings>(result), expected);
  } else {
    ASSERT_TRUE(std::holds_alternative<option_error>(result)) << "accepted";
    const std::string& message = std::get<option_error>(result).message;
    // The directory's path is known only at run time, so a row gives just the start of the message
    // and the path is looked for separately.
    EXPECT_THAT(message, ::testing::StartsWith(c.refusal));
    EXPECT_THAT(message, ::testing::HasSubstr(file.native()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    contents, expand_flag_files_test,
    ::testing::Values(
        flag_file_case{
            "flags_and_empty_lines",
            "--gtest_filter=*mismatch*\n\n--gtest_output=xml:r.xml\n--gtest_ouptut=x",
            {"--gtest_filter=*mismatch*", "--gtest_output=xml:r.xml", "--gtest_ouptut=x"},
            ""},
        flag_file_case{"empty", "", {}, ""},
        flag_file_case{"a_line_not_a_flag",
                       "--gtest_filter=*\nmismatch\n",
                       {},
                       "'mismatch' in --gtest_flagfile "},
        flag_file_case{"another_flag_file",
                       "--gtest_flagfile=other\n",
                       {},
                       "--gtest_flagfile cannot be given inside a flag file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(expand_flag_files, refuses_a_flag_file_it_cannot_read_and_leaves_other_flags_alone) {
  const vc::temp_dir directory("flag-files", "flag-file directory");
  const std::string missing = (directory.path() / "missing").native();
  const auto result = expand_flag_files({"--gtest_filter=x", "--gtest_flagfile=" + missing});
  ASSERT_TRUE(std::holds_alternative<option_error>(result)) << "accepted";
  EXPECT_EQ(std::get<option_error>(result).message,
            "cannot read --gtest_flagfile " + missing + ": No such file or directory");
  // The second flag is misspelled and has no value, yet it comes back unchanged: spelling is not
  // judged at this step.
  EXPECT_EQ(std::get<strings>(expand_flag_files({"--gtest_filter=x", "--gtest_ouptut"})),
            (strings{"--gtest_filter=x", "--gtest_ouptut"}));
}

}  // namespace
}  // namespace vc::harness
