/*
 * Runs run_hook_idle against a scratch product home and checks the reason it reports, its
 * diagnostics, the notices and the sentinel. The fixture starts with a sentinel older than the
 * tool's version, so a plain run finds an upgrade, leaves a notice and records the new version.
 * Tests first change the sentinel, spool, changelog or inputs, then run the hook and look at what
 * it left behind. Since a run that notices an upgrade also moves the sentinel on, a test that
 * wants a second notice must set the sentinel back in between.
 */
#include "hook_idle.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "environment.hpp"
#include "file_io.hpp"
#include "home_paths.hpp"
#include "home_snapshot.hpp"
#include "product_home.hpp"
#include "reason_printing.hpp"
#include "sentinel.hpp"
#include "spool.hpp"
#include "sqlite_db.hpp"
#include "standard_fixtures.hpp"
#include "temp_dir.hpp"
#include "unique_fd.hpp"
#include "version_remind.hpp"

namespace vyr {
namespace {

using strings = std::vector<std::string>;

// The standard product home, which is also the plugin root; the tool runs as 1.10.10. End-to-end
// paths are the integration suite's; these tests cover what it cannot stage.
class hook_idle_run : public ::testing::Test {
 protected:
  // Passing std::nullopt leaves the override unset, so the run goes by the stamped version.
  hook_report run(std::optional<std::string> override_version = "1.10.10",
                  std::chrono::milliseconds lock_wait = sentinel_lock_wait) const {
    return run_hook_idle({
        .payload = R"({"session_id":"test-session"})",
        .environment = {.home = {home_.path(), {}},
                        .plugin_root = home_.path(),
                        .override_version = std::move(override_version)},
        .lock_wait = lock_wait,
    });
  }

  strings notices() const { return home_.notices(); }

  // The version the sentinel records now; vyr's own sentinels also carry a write id.
  std::optional<std::string> recorded_version() const {
    // A missing sentinel is parsed as empty text.
    return parse_sentinel(vc::read_file(sentinel_).value_or(""));
  }

  // Ends every line with a newline, so an empty result means there were no diagnostics at all.
  static std::string diagnostics_of(const hook_report& report) {
    std::string all;
    for (const std::string& line : report.diagnostics) all += line + '\n';
    return all;
  }

  const std::string old_sentinel = vc::sentinel_text(vc::old_version);
  const std::string new_sentinel = vc::sentinel_text(vc::tool_version);
  // Must be declared before the paths below: members are initialized in order of declaration, and
  // these are taken from it.
  vc::product_home home_;
  const std::filesystem::path perch_ = home_.perch();
  const std::filesystem::path spool_ = home_.spool();
  const std::filesystem::path sentinel_ = home_.sentinel();
};

TEST_F(hook_idle_run, notices_the_same_upgrade_again_after_a_rollback) {
  ASSERT_EQ(run().reason, hook_reason::version_changed);
  // Puts the sentinel back to 1.10.9. Without this step the next run would find 1.10.10 recorded
  // and report up_to_date, and there would be one notice, not two.
  ASSERT_EQ(remind_version(home_.path(), "1.10.9"), std::vector<std::string>{});
  EXPECT_EQ(run().reason, hook_reason::version_changed);
  EXPECT_EQ(notices().size(), 2u);
  EXPECT_EQ(recorded_version(), "1.10.10");
}

TEST_F(hook_idle_run, uses_the_stamped_version_without_an_override) {
  vc::write_file(sentinel_, R"({"version":")" + std::string(stamped_version()) + R"("})");
  EXPECT_EQ(run(std::nullopt).reason, hook_reason::up_to_date);
  EXPECT_EQ(notices(), strings{});
}

TEST_F(hook_idle_run, does_nothing_without_a_home) {
  const hook_report report = run_hook_idle({
      .payload = R"({"session_id":"test-session"})",
      .environment = {.home = {std::nullopt, "neither QMX_HOME nor HOME is set"},
                      .plugin_root = std::nullopt,
                      .override_version = "1.10.10"},
  });
  EXPECT_EQ(report.reason, hook_reason::no_home);
  EXPECT_EQ(report.diagnostics.size(), 1u);
  // The fixture's home exists but was not named to the run, so its sentinel must keep its first
  // text.
  EXPECT_EQ(vc::read_file(sentinel_), old_sentinel);
}

TEST_F(hook_idle_run, takes_a_payload_without_a_session_as_having_no_perch_quietly) {
  const hook_report report = run_hook_idle({
      .payload = "{}",
      .environment = {.home = {home_.path(), {}},
                      .plugin_root = home_.path(),
                      .override_version = "1.10.10"},
  });
  EXPECT_EQ(report.reason, hook_reason::no_perch);
  EXPECT_EQ(diagnostics_of(report), "");
  // With the old version still recorded, the upgrade stays pending, and a later run that has a
  // session can still give the notice.
  EXPECT_EQ(vc::read_file(sentinel_), old_sentinel);
  EXPECT_EQ(notices(), strings{});
}

TEST_F(hook_idle_run, answers_an_up_to_date_sentinel_without_looking_at_any_perch) {
  vc::write_file(sentinel_, new_sentinel);
  // A perch directory that cannot even be listed would fail any run that scanned it.
  std::filesystem::remove_all(home_ / vc::perch_directory_name);
  vc::write_file(home_ / vc::perch_directory_name, "not a directory");
  EXPECT_EQ(run().reason, hook_reason::up_to_date);
  // Comparing the whole text also shows that the sentinel was not rewritten, since one written by
  // vyr would carry a write id.
  EXPECT_EQ(vc::read_file(sentinel_), new_sentinel);
}

TEST_F(hook_idle_run, the_notice_carries_the_steps_and_dates_the_changelog_gives) {
  struct dated_move {
    std::string_view seen;
    std::vector<std::string_view> fragments;
  };
  // The steps are the releases after the one seen, up to 1.10.10: from 1.10.5 they are 1.10.6 to
  // 1.10.10, which makes 5. From 1.9.0 the count is 6, as 1.10.5 is now a step too, and the
  // starting date is "unknown".
  for (const dated_move& move : {
           dated_move{"1.10.9",
                      {"<old_date>2026-05-15</old_date>", "<new_date>2026-05-16</new_date>",
                       "<step_count>1</step_count>"}},
           dated_move{"1.10.5",
                      {"<old_date>2026-05-11</old_date>", "<new_date>2026-05-16</new_date>",
                       "<step_count>5</step_count>"}},
           dated_move{"1.9.0",
                      {"<old_date>unknown</old_date>", "<new_date>2026-05-16</new_date>",
                       "<step_count>6</step_count>"}},
       }) {
    SCOPED_TRACE("from " + std::string(move.seen));
    // The spool would otherwise still hold the notice of the move before, and the check for
    // exactly one would fail. The sentinel is rewritten for a like reason: the last run left it at
    // 1.10.10.
    std::filesystem::remove(spool_);
    vc::write_file(sentinel_, R"({"version":")" + std::string(move.seen) + R"("})");
    ASSERT_EQ(run().reason, hook_reason::version_changed);
    const strings bodies = notices();
    ASSERT_EQ(bodies.size(), 1u);
    for (const std::string_view fragment : move.fragments) {
      EXPECT_NE(bodies[0].find(fragment), std::string::npos)
          << "expected " << fragment << " in the notice:\n"
          << bodies[0];
    }
  }
}

TEST_F(hook_idle_run, reports_an_oversized_changelog_and_still_emits) {
  // One byte over the limit: 8 * 1024 * 1024 is 8388608, and the file holds 8388609.
  vc::write_file(home_ / "CHANGELOG.md", std::string(8 * 1024 * 1024 + 1, '#'));
  const hook_report report = run();
  EXPECT_EQ(report.reason, hook_reason::version_changed);
  ASSERT_EQ(report.diagnostics.size(), 1u);
  EXPECT_NE(report.diagnostics[0].find("larger than 8 MiB"), std::string::npos);
  ASSERT_EQ(notices().size(), 1u);
  // With no release headings to count, the notice still gives a step count, which is 1.
  EXPECT_NE(notices()[0].find("<step_count>1</step_count>"), std::string::npos) << notices()[0];
}

}  // namespace
}  // namespace vyr
