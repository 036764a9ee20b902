#include "harness/earlier_report.hpp"

#include <gtest/gtest.h>

#include <string>

#include "file_io.hpp"
#include "temp_dir.hpp"

namespace vc::harness {
namespace {

TEST(report_file_of, is_the_file_googletest_writes_for_the_flag) {
  const struct {
    std::string flag;
    std::optional<std::filesystem::path> file;
  } rows[] = {
      {"", std::nullopt},
      {"xml:report.xml", "report.xml"},
      {"json:out/run.json", "out/run.json"},
      {"xml", "test_detail.xml"},
      {"json", "test_detail.json"},
      {"xml:reports/", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.flag);
    EXPECT_EQ(report_file_of(row.flag), row.file);
  }
}

TEST(remove_earlier_report, removes_the_named_file_and_refuses_one_it_cannot_remove) {
  const vc::temp_dir directory("earlier-report", "report directory");
  const std::filesystem::path report = directory.path() / "report.xml";
  vc::write_file(report, "<testsuites tests=\"16\" failures=\"0\"/>");
  EXPECT_EQ(remove_earlier_report("xml:" + report.native()), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(report)) << report << " is still there";
  EXPECT_EQ(remove_earlier_report("xml:" + report.native()), std::nullopt) << "none to remove";

  // A directory where the report would go cannot be removed as a file.
  std::filesystem::create_directories(report / "inside");
  const auto refusal = remove_earlier_report("xml:" + report.native());
  ASSERT_TRUE(refusal.has_value()) << "a non-empty directory at " << report << " was accepted";
  EXPECT_EQ(refusal->message.rfind("cannot remove the earlier report " + report.native() + ": ", 0),
            0u)
      << refusal->message;
}

}  // namespace
}  // namespace vc::harness
