// Many sessions stopping at once after an upgrade: exactly one notice in total, every time.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <iostream>
#include <latch>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "home_paths.hpp"
#include "hook_home.hpp"
#include "perch_fixtures.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "spool_probes.hpp"
#include "tool_commands.hpp"

namespace robustness {
namespace {

constexpr int stress_rounds = 50;
constexpr int runs_per_round = 8;

struct session_perch {
  std::string_view perch;
  std::string_view session;
};
constexpr std::array<session_perch, 2> perches = {
    {{"perch-a", "session-a"}, {"perch-b", "session-b"}}};

// A home due an upgrade notice with both perches.
void write_two_perch_home(const std::filesystem::path& root) {
  vc::write_upgrade_fixtures(root, old_version);
  for (const session_perch& target : perches) vc::make_perch(root, target.perch, target.session);
}

// Starts `runs` runs together, half of them for each perch, and waits for all.
std::vector<vc::RunOutput> run_concurrently(const std::filesystem::path& root,
                                            int runs = runs_per_round) {
  std::vector<vc::process_command> commands;
  for (int index = 0; index < runs; ++index) {
    const session_perch& target = perches[index % perches.size()];
    commands.push_back(
        vc::hook_idle_command(root, tool_version).stdin_payload(payload_for(target.session)));
  }
  std::vector<vc::RunOutput> outputs(runs);
  std::vector<std::string> failures(runs);
  std::latch start(runs);
  {
    std::vector<std::jthread> runners;
    for (int index = 0; index < runs; ++index) {
      runners.emplace_back([&, index] {
        start.arrive_and_wait();
        try {
          outputs[index] = vc::run(commands[index]);
        } catch (const std::exception& error) {
          failures[index] = error.what();
        }
      });
    }
  }
  for (const std::string& failure : failures) {
    if (!failure.empty())
      throw std::runtime_error("a hook run could not be carried out: " + failure);
  }
  return outputs;
}

TEST(hook_stress, concurrent_runs_over_two_perches_emit_exactly_one_notice_per_upgrade) {
  int runs_that_gave_up = 0;
  for (int round = 0; round < stress_rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const vc::Sandbox sandbox;
    const std::filesystem::path& root = sandbox.root();
    write_two_perch_home(root);

    const std::vector<vc::RunOutput> outputs = run_concurrently(root);

    for (std::size_t index = 0; index < outputs.size(); ++index) {
      const vc::RunOutput& output = outputs[index];
      EXPECT_TRUE(output.status.success())
          << "run " << index << " must exit 0, got: " << output.status.text();
      EXPECT_EQ(output.stdout_bytes, "") << "run " << index << " must print nothing on stdout";
      // On a machine slow enough, a run may give up waiting for the sentinel lock; that is
      // the bounded wait doing its job, and the runs that held the lock still emit once.
      const bool gave_up_waiting =
          output.stderr_bytes.find("still held by another process") != std::string::npos;
      if (gave_up_waiting) ++runs_that_gave_up;
      EXPECT_TRUE(output.stderr_bytes.empty() ||
                  (gave_up_waiting && foreign_diagnostic_lines(output.stderr_bytes).empty()))
          << "run " << index << " must report no problem, got: " << output.stderr_bytes;
    }
    std::int64_t notices = 0;
    for (const session_perch& target : perches) {
      notices += vc::count_version_change_rows(root, target.perch);
      const std::filesystem::path spool = vc::spool_path(root, target.perch);
      if (std::filesystem::exists(spool)) {
        EXPECT_EQ(spool_integrity(spool), "ok") << "spool of " << target.perch;
      }
    }
    EXPECT_EQ(notices, 1) << "exactly one notice across both perches";
    EXPECT_EQ(recorded_version(sentinel_bytes(root)), tool_version)
        << "the sentinel must record the new version";
    EXPECT_EQ(sentinel_temporaries(root), std::vector<std::string>{})
        << "no temporary sentinel may be left behind";
    if (::testing::Test::HasFailure()) break;  // one broken round tells the story
  }
  std::cout << "[ lock     ] runs that gave up waiting for the sentinel lock: " << runs_that_gave_up
            << " of " << stress_rounds * runs_per_round << "\n";
}

constexpr int clean_up_rounds = 1000;
constexpr int stops_per_clean_up_round = 6;

// A clean-up of `*.lock` files while stops run: every run may then hold a lock of its own, and
// only the check each makes inside its spool's write transaction keeps them apart.
TEST(lock_cleanup_stress, concurrent_stops_lose_and_double_no_notice_while_the_lock_file_goes) {
  int doubled = 0;
  int lost = 0;
  for (int round = 0; round < clean_up_rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const vc::Sandbox sandbox;
    const std::filesystem::path& root = sandbox.root();
    write_two_perch_home(root);
    const std::filesystem::path lock = vc::sentinel_lock_path(root);
    std::vector<vc::RunOutput> outputs;
    {
      std::jthread clean_up([&lock](std::stop_token stop) {
        while (!stop.stop_requested()) {
          std::error_code ignored;
          std::filesystem::remove(lock, ignored);
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
      outputs = run_concurrently(root, stops_per_clean_up_round);
    }
    for (const vc::RunOutput& output : outputs) {
      ASSERT_TRUE(output.status.success()) << output.status.text();
      ASSERT_EQ(foreign_diagnostic_lines(output.stderr_bytes), std::vector<std::string>{});
    }
    // A run that withdrew, or one stopped between its steps, leaves the rest to the next stop.
    ASSERT_TRUE(vc::run(vc::hook_idle_command(root, tool_version)
                            .stdin_payload(payload_for(perches[0].session)))
                    .status.success());
    std::int64_t notices = 0;
    for (const session_perch& target : perches) {
      notices += vc::count_version_change_rows(root, target.perch);
    }
    if (notices > 1) ++doubled;
    if (notices < 1) ++lost;
    EXPECT_EQ(notices, 1) << "one upgrade, one notice";
    EXPECT_EQ(recorded_version(sentinel_bytes(root)), tool_version);
    EXPECT_FALSE(names_a_pending_notice(root)) << sentinel_bytes(root).value_or("");
    if (::testing::Test::HasFailure()) break;  // one broken round tells the story
  }
  std::cout << "[ clean-up ] rounds doubled: " << doubled << ", lost: " << lost << " of "
            << clean_up_rounds << "\n";
}

}  // namespace
}  // namespace robustness
