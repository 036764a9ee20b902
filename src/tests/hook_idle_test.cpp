#include "hook_idle.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scratch_dir.hpp"
#include "spool.hpp"
#include "sqlite_query.hpp"
#include "standard_fixtures.hpp"
#include "tool_version.hpp"
#include "unique_fd.hpp"
#include "version_remind.hpp"

namespace vyr {
namespace {

using strings = std::vector<std::string>;

// A product home with the perch of "test-session", the six-entry changelog and a sentinel that
// records 1.10.9; the tool runs as 1.10.10. End-to-end paths are the integration suite's; these
// tests cover what it cannot stage.
class hook_idle_run : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_file(perch_ / "ready", "");
    testing::write_file(perch_ / "info.json",
                        R"({"vyr_id":"test-vyr","session_id":"test-session"})");
    testing::write_file(home_ / "CHANGELOG.md", vc::six_entry_changelog);
    testing::write_file(sentinel_, old_sentinel);
  }

  hook_report run(std::optional<std::string> override_version = "1.10.10",
                  std::chrono::milliseconds lock_wait = sentinel_lock_wait) const {
    return run_hook_idle({
        .payload = R"({"session_id":"test-session"})",
        .qmx_home = home_.path(),
        .plugin_root = home_.path(),
        .override_version = std::move(override_version),
        .lock_wait = lock_wait,
    });
  }

  strings notices() const {
    if (!std::filesystem::exists(spool_)) return {};
    return testing::query_column(
        spool_, "SELECT body FROM messages WHERE from_id = 'version-change' ORDER BY id");
  }

  static std::string diagnostics_of(const hook_report& report) {
    std::string all;
    for (const std::string& line : report.diagnostics) all += line + '\n';
    return all;
  }

  const std::string old_sentinel = R"({"version":"1.10.9"})";
  const std::string new_sentinel = R"({"version":"1.10.10"})";
  testing::scratch_dir home_;
  std::filesystem::path perch_ = home_ / "vyrery" / "test-vyr";
  std::filesystem::path spool_ = perch_ / "spool.db";
  std::filesystem::path sentinel_ = home_ / "last-seen-version.json";
};

TEST_F(hook_idle_run, keeps_the_sentinel_when_the_notice_cannot_be_written) {
  testing::write_file(spool_, std::string(8192, 'x'));
  const hook_report report = run();
  EXPECT_EQ(report.outcome, hook_outcome::failed);
  ASSERT_EQ(report.diagnostics.size(), 1u) << diagnostics_of(report);
  EXPECT_NE(report.diagnostics[0].find("not written"), std::string::npos) << diagnostics_of(report);
  EXPECT_EQ(testing::read_file(sentinel_), old_sentinel);
}

TEST_F(hook_idle_run,
       completes_a_run_interrupted_between_notice_and_sentinel_without_a_second_notice) {
  // What a run killed after its commit leaves: the notice for this sentinel file, the old sentinel.
  struct stat sentinel_file;
  ASSERT_EQ(::stat(sentinel_.c_str(), &sentinel_file), 0);
  emit_version_change_notice(spool_, version_transition_key("1.10.9", "1.10.10", sentinel_file),
                             "notice of the interrupted run");

  const hook_report report = run();
  EXPECT_EQ(report.outcome, hook_outcome::notice_already_present) << diagnostics_of(report);
  EXPECT_EQ(notices(), strings{"notice of the interrupted run"});
  EXPECT_EQ(testing::read_file(sentinel_), new_sentinel);
}

TEST_F(hook_idle_run, notices_the_same_upgrade_again_after_a_rollback) {
  ASSERT_EQ(run().outcome, hook_outcome::notice_emitted);
  ASSERT_EQ(remind_version(home_.path(), "1.10.9").exit_code, 0);
  EXPECT_EQ(run().outcome, hook_outcome::notice_emitted);
  EXPECT_EQ(notices().size(), 2u);
  EXPECT_EQ(testing::read_file(sentinel_), new_sentinel);
}

TEST_F(hook_idle_run, refuses_a_current_version_that_is_not_semver) {
  const hook_report report = run("1.10.10 ; rm -rf /");
  EXPECT_EQ(report.outcome, hook_outcome::invalid_version);
  ASSERT_EQ(report.diagnostics.size(), 1u);
  EXPECT_EQ(report.diagnostics[0],
            "version '1.10.10 ; rm -rf /' is not valid semver; nothing done");
  EXPECT_EQ(testing::read_file(sentinel_), old_sentinel);
  EXPECT_EQ(notices(), strings{});
}

TEST_F(hook_idle_run, uses_the_stamped_version_without_an_override) {
  testing::write_file(sentinel_, R"({"version":")" + std::string(stamped_version()) + R"("})");
  EXPECT_EQ(run(std::nullopt).outcome, hook_outcome::up_to_date);
  EXPECT_EQ(notices(), strings{});
}

TEST_F(hook_idle_run, does_nothing_without_a_home) {
  const hook_report report = run_hook_idle({
      .payload = R"({"session_id":"test-session"})",
      .qmx_home = std::nullopt,
      .plugin_root = std::nullopt,
      .override_version = "1.10.10",
  });
  EXPECT_EQ(report.outcome, hook_outcome::no_home);
  EXPECT_EQ(report.diagnostics.size(), 1u);
  EXPECT_EQ(testing::read_file(sentinel_), old_sentinel);
}

TEST_F(hook_idle_run, reports_a_sentinel_it_cannot_replace_and_emits_nothing) {
  std::filesystem::remove(sentinel_);
  std::filesystem::create_directories(sentinel_ / "inside");
  const hook_report report = run();
  EXPECT_EQ(report.outcome, hook_outcome::failed);
  EXPECT_EQ(report.diagnostics.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(sentinel_ / "inside"));
  EXPECT_EQ(notices(), strings{});
}

TEST_F(hook_idle_run, reports_an_oversized_changelog_and_still_emits) {
  testing::write_file(home_ / "CHANGELOG.md", std::string(8 * 1024 * 1024 + 1, '#'));
  const hook_report report = run();
  EXPECT_EQ(report.outcome, hook_outcome::notice_emitted);
  ASSERT_EQ(report.diagnostics.size(), 1u);
  EXPECT_NE(report.diagnostics[0].find("larger than 8 MiB"), std::string::npos);
  ASSERT_EQ(notices().size(), 1u);
  EXPECT_NE(notices()[0].find("<step_count>1</step_count>"), std::string::npos) << notices()[0];
}

TEST_F(hook_idle_run, changes_nothing_when_another_process_keeps_the_sentinel_lock) {
  const std::filesystem::path lock_path = home_ / "last-seen-version.json.lock";
  const unique_fd holder(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(holder);
  ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);

  const hook_report report = run("1.10.10", std::chrono::milliseconds(100));
  EXPECT_EQ(report.outcome, hook_outcome::lock_busy);
  EXPECT_EQ(diagnostics_of(report), "lock " + lock_path.string() +
                                        " is still held by another process after 100 ms; "
                                        "nothing done\n");
  EXPECT_EQ(testing::read_file(sentinel_), old_sentinel);
  EXPECT_FALSE(std::filesystem::exists(spool_));
}

TEST_F(hook_idle_run, removes_sentinel_temporaries_that_killed_runs_left_behind) {
  const std::filesystem::path leftover = home_ / ".last-seen-version.json.q1W2e3";
  testing::write_file(leftover, R"({"version":"1.)");
  EXPECT_EQ(run().outcome, hook_outcome::notice_emitted);
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_EQ(testing::read_file(sentinel_), new_sentinel);
}

}  // namespace
}  // namespace vyr
