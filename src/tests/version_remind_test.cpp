#include "version_remind.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "file_io.hpp"
#include "semver.hpp"
#include "sentinel.hpp"
#include "temp_dir.hpp"
#include "unique_fd.hpp"

namespace vyr {
namespace {

TEST(version_remind, creates_a_missing_home_and_records_the_version) {
  const vc::temp_dir scratch{"vyr-unit", "a scratch directory"};
  const std::filesystem::path home = scratch / "nested" / "home";
  const remind_report report = remind_version(home, "1.10.9");
  EXPECT_EQ(report.exit_code, 0);
  EXPECT_EQ(report.diagnostic, "");
  EXPECT_EQ(parse_sentinel(vc::read_file(home / "last-seen-version.json").value_or("")), "1.10.9");
}

TEST(version_remind, refuses_a_version_the_hook_could_not_read_back_and_writes_nothing) {
  const vc::temp_dir home{"vyr-unit", "a scratch directory"};
  const std::string too_long = "1.10.9-" + std::string(sentinel_size_limit, 'a');
  ASSERT_TRUE(is_semver(too_long));
  const remind_report report = remind_version(home.path(), too_long);
  EXPECT_EQ(report.exit_code, 1);
  EXPECT_TRUE(report.diagnostic.starts_with(
      "version is 65543 bytes long, too long for the 64 KiB a sentinel may hold; nothing "
      "written; version '1.10.9-aaa"))
      << report.diagnostic.substr(0, 200);
  EXPECT_FALSE(std::filesystem::exists(home / "last-seen-version.json"));
}

TEST(version_remind, refuses_a_version_that_is_not_semver_and_writes_nothing) {
  const vc::temp_dir scratch{"vyr-unit", "a scratch directory"};
  const std::filesystem::path home = scratch / "home";
  const std::string example = " (MAJOR.MINOR.PATCH, such as 1.10.9)";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not-a-version", "version 'not-a-version' is not valid SemVer" + example},
      {"v1.10.9",
       "version 'v1.10.9' is not valid SemVer; write it without the leading 'v': 1.10.9"},
      {"V2.0.0-rc.1",
       "version 'V2.0.0-rc.1' is not valid SemVer; write it without the leading "
       "'V': 2.0.0-rc.1"},
      {"v1.10", "version 'v1.10' is not valid SemVer" + example},
      {"", "version '' is not valid SemVer" + example},
      {"1.10.9\n{\"version\":\"6.6.6\"}",
       "version '1.10.9\n{\"version\":\"6.6.6\"}' is not valid SemVer" + example},
  };
  for (const auto& [version, diagnostic] : cases) {
    SCOPED_TRACE(version);
    const remind_report report = remind_version(home, version);
    EXPECT_EQ(report.exit_code, 1);
    EXPECT_EQ(report.diagnostic, diagnostic);
    EXPECT_FALSE(std::filesystem::exists(home));
  }
}

TEST(version_remind, fails_without_a_home) {
  const remind_report report = remind_version(std::nullopt, "1.10.9");
  EXPECT_EQ(report.exit_code, 1);
  EXPECT_EQ(report.diagnostic, "neither QMX_HOME nor HOME is set; nothing written");
}

TEST(version_remind, reports_a_home_that_cannot_be_created) {
  const vc::temp_dir scratch{"vyr-unit", "a scratch directory"};
  vc::write_file(scratch / "file", "");
  const std::filesystem::path home = scratch / "file" / "home";
  const remind_report report = remind_version(home, "1.10.9");
  EXPECT_EQ(report.exit_code, 1);
  EXPECT_EQ(report.diagnostic,
            "cannot create the home " + home.string() + ": Not a directory; nothing written");
}

TEST(version_remind, fails_and_writes_nothing_when_another_process_keeps_the_lock) {
  const vc::temp_dir home{"vyr-unit", "a scratch directory"};
  vc::write_file(home / "last-seen-version.json", R"({"version":"1.10.10"})");
  const std::filesystem::path lock_path = home / "last-seen-version.json.lock";
  const unique_fd holder(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(holder);
  ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);

  const remind_report report =
      remind_version(home.path(), "1.10.9", std::chrono::milliseconds(100));
  EXPECT_EQ(report.exit_code, 1);
  EXPECT_EQ(report.diagnostic,
            "lock " + lock_path.string() + " is still held by another process after 100 ms");
  EXPECT_EQ(vc::read_file(home / "last-seen-version.json"), R"({"version":"1.10.10"})");
}

}  // namespace
}  // namespace vyr
