/*
 * Checks that a report left by an earlier run is deleted before it could be taken for a new one.
 * The output flag's value is first turned into a file path, and the removal then acts on that
 * path. Having nothing to remove counts as success, while a failed removal gives a message.
 */
#include "harness/earlier_report.hpp"

#include <gtest/gtest.h>

#include <string>

#include "file_io.hpp"
#include "temp_dir.hpp"

namespace vc::harness {
namespace {

struct report_flag_row {
  std::string label;
  std::string flag;
  std::optional<std::filesystem::path> file;
};

void PrintTo(const report_flag_row& row, std::ostream* out) {
  *out << row.label;
}

// A format without a path falls back to GoogleTest's default file name. A path ending in a slash
// names a directory in which GoogleTest chooses the file name, so there is no single file to
// expect.
const report_flag_row report_flag_rows[] = {
    {"no_flag", "", std::nullopt},
    {"xml_file", "xml:report.xml", "report.xml"},
    {"json_file_in_a_directory", "json:out/run.json", "out/run.json"},
    {"xml_default_name", "xml", "test_detail.xml"},
    {"json_default_name", "json", "test_detail.json"},
    {"xml_directory", "xml:reports/", std::nullopt},
};

class report_file_of_flag : public ::testing::TestWithParam<report_flag_row> {};

TEST_P(report_file_of_flag, is_the_file_googletest_writes_for_the_flag) {
  EXPECT_EQ(report_file_of(GetParam().flag), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(flags, report_file_of_flag, ::testing::ValuesIn(report_flag_rows),
                         ::testing::PrintToStringParamName());

TEST(remove_earlier_report, removes_the_named_file_and_refuses_one_it_cannot_remove) {
  const vc::temp_dir directory("earlier-report", "report directory");
  const std::filesystem::path report = directory.path() / "report.xml";
  vc::write_file(report, "<testsuites tests=\"16\" failures=\"0\"/>");
  EXPECT_EQ(remove_earlier_report("xml:" + report.native()), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(report)) << report << " is still there";
  EXPECT_EQ(remove_earlier_report("xml:" + report.native()), std::nullopt) << "none to remove";

  // A directory where the report would go cannot be removed as a file.
  std::filesystem::create_directories(report / "inside");
  // The directory has a child because std::filesystem::remove would delete an empty one.
  const auto refusal = remove_earlier_report("xml:" + report.native());
  ASSERT_TRUE(refusal.has_value()) << "a non-empty directory at " << report << " was accepted";
  // Searching with rfind from position 0 tests for a prefix, so the system's own error text after
  // the colon is left open.
  EXPECT_EQ(refusal->message.rfind("cannot remove the earlier report " + report.native() + ": ", 0),
            0u)
      << refusal->message;
}

}  // namespace
}  // namespace vc::harness
