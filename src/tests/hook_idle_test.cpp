#include "hook_idle.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scratch_dir.hpp"
#include "sentinel.hpp"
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

  // The version the sentinel records now; vyr's own sentinels also carry a write id.
  std::optional<std::string> recorded_version() const {
    return parse_sentinel(testing::read_file(sentinel_).value_or(""));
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

TEST_F(hook_idle_run, notices_the_same_upgrade_again_after_a_rollback) {
  ASSERT_EQ(run().outcome, hook_outcome::notice_emitted);
  ASSERT_EQ(remind_version(home_.path(), "1.10.9").exit_code, 0);
  EXPECT_EQ(run().outcome, hook_outcome::notice_emitted);
  EXPECT_EQ(notices().size(), 2u);
  EXPECT_EQ(recorded_version(), "1.10.10");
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

std::optional<std::string> regular_file_content(const std::filesystem::path& path) {
  if (!std::filesystem::is_regular_file(path)) return std::nullopt;
  return testing::read_file(path);
}

struct unreadable_sentinel_case {
  std::string_view name;
  std::function<void(const std::filesystem::path& sentinel)> arrange;
  std::string_view diagnostic;  // a part of the one diagnostic
};

TEST_F(hook_idle_run, leaves_a_sentinel_it_cannot_read_as_it_is_and_says_why) {
  const std::vector<unreadable_sentinel_case> cases = {
      {"a directory",
       [](const std::filesystem::path& sentinel) {
         std::filesystem::remove(sentinel);
         std::filesystem::create_directories(sentinel / "inside");
       },
       "is not a regular file; left as it is, no notice"},
      {"over the size limit",
       [](const std::filesystem::path& sentinel) {
         testing::write_file(sentinel, R"({"version":"1.10.9","padding":")" +
                                           std::string(sentinel_size_limit, 'a') + "\"}");
       },
       "is larger than 64 KiB, so the version it records cannot be read; left as it is"},
  };
  for (const unreadable_sentinel_case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    std::filesystem::remove_all(sentinel_);
    c.arrange(sentinel_);
    const std::optional<std::string> before = regular_file_content(sentinel_);
    const hook_report report = run();
    EXPECT_EQ(report.outcome, hook_outcome::sentinel_unreadable);
    ASSERT_EQ(report.diagnostics.size(), 1u) << diagnostics_of(report);
    EXPECT_NE(report.diagnostics[0].find(c.diagnostic), std::string::npos)
        << diagnostics_of(report);
    EXPECT_EQ(regular_file_content(sentinel_), before);
    EXPECT_EQ(std::filesystem::is_directory(sentinel_ / "inside"), c.name == "a directory");
    EXPECT_EQ(notices(), strings{});
  }
}

TEST_F(hook_idle_run, ignores_an_override_too_long_for_a_sentinel_and_says_why) {
  const std::string too_long = "1.10.10-" + std::string(sentinel_size_limit, 'a');
  const hook_report report = run(too_long);
  EXPECT_EQ(report.outcome, hook_outcome::invalid_version);
  ASSERT_EQ(report.diagnostics.size(), 1u);
  EXPECT_TRUE(report.diagnostics[0].starts_with(
      "QMX_OVERRIDE_PKG_VERSION ignored: it is 65544 bytes long, too long for the 64 KiB a "
      "sentinel may hold; nothing done; version '1.10.10-aaa"))
      << report.diagnostics[0].substr(0, 200);
  EXPECT_EQ(testing::read_file(sentinel_), old_sentinel);
  EXPECT_EQ(notices(), strings{});
}

TEST_F(hook_idle_run, keeps_the_sentinel_when_a_trigger_swallows_the_notice) {
  testing::execute(spool_,
                   "CREATE TABLE messages(id INTEGER PRIMARY KEY AUTOINCREMENT, from_id TEXT NOT "
                   "NULL, body TEXT NOT NULL, created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);"
                   "CREATE TRIGGER swallow BEFORE INSERT ON messages BEGIN SELECT RAISE(IGNORE); "
                   "END;");
  const hook_report report = run();
  EXPECT_EQ(report.outcome, hook_outcome::failed);
  ASSERT_EQ(report.diagnostics.size(), 1u) << diagnostics_of(report);
  EXPECT_NE(report.diagnostics[0].find("not written, sentinel left as it was: inserting the "
                                       "version-change message into " +
                                       spool_.string() + " added 0 rows instead of one"),
            std::string::npos)
      << diagnostics_of(report);
  EXPECT_EQ(testing::read_file(sentinel_), old_sentinel);
  EXPECT_EQ(testing::query_column(
                spool_, "SELECT count(*) FROM sqlite_master WHERE name = 'version_change_notices'"),
            strings{"0"})
      << "the transition must be rolled back with the message";
  // Once the trigger is gone, a later run gives the notice.
  testing::execute(spool_, "DROP TRIGGER swallow");
  EXPECT_EQ(run().outcome, hook_outcome::notice_emitted);
  EXPECT_EQ(notices().size(), 1u);
}

TEST_F(hook_idle_run, refuses_links_in_the_names_of_the_files_it_writes) {
  const testing::scratch_dir elsewhere;
  const std::filesystem::path other_database = elsewhere / "other.db";
  testing::execute(other_database, "CREATE TABLE precious(x)");
  const std::filesystem::path lock = home_ / "last-seen-version.json.lock";
  const std::vector<std::pair<std::filesystem::path, std::filesystem::path>> links = {
      {spool_, other_database},
      {spool_.string() + "-journal", elsewhere / "planted-journal"},
      {lock, elsewhere / "planted-lock"},
  };
  for (const auto& [link, target] : links) {
    SCOPED_TRACE(link.string());
    std::filesystem::remove(link);  // an earlier run's lock file
    std::filesystem::create_symlink(target, link);
    const hook_report report = run();
    EXPECT_EQ(report.outcome, hook_outcome::failed);
    ASSERT_EQ(report.diagnostics.size(), 1u) << diagnostics_of(report);
    EXPECT_NE(report.diagnostics[0].find(link.string() + " is a symbolic link"), std::string::npos)
        << diagnostics_of(report);
    EXPECT_EQ(testing::read_file(sentinel_), old_sentinel);
    std::filesystem::remove(link);
    EXPECT_FALSE(std::filesystem::exists(spool_)) << "no spool may be made beside the link";
  }
  EXPECT_EQ(testing::query_column(other_database,
                                  "SELECT group_concat(name) FROM sqlite_master ORDER BY name"),
            strings{"precious"})
      << "the linked database must be left as it was";
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "planted-journal"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "planted-lock"));
}

TEST(hook_idle_links, works_in_a_home_and_a_perch_reached_through_links) {
  const testing::scratch_dir place;
  const std::filesystem::path real_home = place / "real-home";
  const std::filesystem::path real_perch = place / "real-perch";
  testing::write_file(real_perch / "ready", "");
  testing::write_file(real_perch / "info.json", R"({"session_id":"test-session"})");
  testing::write_file(real_home / "last-seen-version.json", R"({"version":"1.10.9"})");
  std::filesystem::create_directories(real_home / "vyrery");
  std::filesystem::create_directory_symlink(real_perch, real_home / "vyrery" / "test-vyr");
  std::filesystem::create_directory_symlink(real_home, place / "home");

  const hook_report report = run_hook_idle({
      .payload = R"({"session_id":"test-session"})",
      .qmx_home = place / "home",
      .plugin_root = std::nullopt,
      .override_version = "1.10.10",
  });
  EXPECT_EQ(report.outcome, hook_outcome::notice_emitted);
  EXPECT_EQ(testing::query_column(real_perch / "spool.db",
                                  "SELECT count(*) FROM messages WHERE from_id = 'version-change'"),
            strings{"1"});
  EXPECT_EQ(parse_sentinel(testing::read_file(real_home / "last-seen-version.json").value_or("")),
            "1.10.10");
}

TEST_F(hook_idle_run, answers_an_up_to_date_sentinel_without_looking_at_any_perch) {
  testing::write_file(sentinel_, new_sentinel);
  // A perch directory that cannot even be listed would fail any run that scanned it.
  std::filesystem::remove_all(home_ / "vyrery");
  testing::write_file(home_ / "vyrery", "not a directory");
  EXPECT_EQ(run().outcome, hook_outcome::up_to_date);
  EXPECT_EQ(testing::read_file(sentinel_), new_sentinel);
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
  const std::filesystem::path leftover =
      home_ / ".last-seen-version.json.vyr-tmp-0123456789abcdef0123456789abcdef";
  testing::write_file(leftover, R"({"version":"1.)");
  EXPECT_EQ(run().outcome, hook_outcome::notice_emitted);
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_EQ(recorded_version(), "1.10.10");
}

}  // namespace
}  // namespace vyr
