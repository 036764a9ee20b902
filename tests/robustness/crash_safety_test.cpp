// Hook runs killed with SIGKILL at each of their system calls, or told that a lock call failed:
// nothing torn, lost or doubled, whatever runs next: the same upgrade, or a downgrade and a
// re-upgrade.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "home_paths.hpp"
#include "hook_home.hpp"
#include "perch_fixtures.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "spool_probes.hpp"
#include "spool_schema.hpp"
#include "sqlite_db.hpp"
#include "standard_home.hpp"
#include "tool_commands.hpp"

namespace robustness {
namespace {

// A home in which the next hook run emits: old sentinel, changelog, the standard perch.
void prepare_upgrade(const std::filesystem::path& root) {
  vc::write_standard_home(root);
}

vc::process_command hook_as(const std::filesystem::path& root, std::string_view version) {
  return vc::hook_idle_command(root, version).stdin_payload(std::string(standard_payload));
}

std::int64_t notices(const std::filesystem::path& root) {
  return vc::count_version_change_rows(root, standard_perch);
}

// What a killed run left behind.
struct kill_aftermath {
  bool sentinel_is_new = false;
  bool pending = false;  // the new sentinel still names its notice as pending
  std::int64_t notices = 0;
};

// Reads what an emission killed over the old sentinel left in `root`, which must be whole: the
// old sentinel with no notice, or the new one, which has its notice unless it names it as pending;
// an intact spool; at most one notice.
void read_kill_aftermath(const std::filesystem::path& root, kill_aftermath& left) {
  const std::optional<std::string> version = recorded_version(sentinel_bytes(root));
  left.sentinel_is_new = version == tool_version;
  ASSERT_TRUE(version == old_version || left.sentinel_is_new)
      << "the sentinel must hold the old or the new version, whole, got: "
      << sentinel_bytes(root).value_or("(no readable file)");
  const std::filesystem::path spool = vc::spool_path(root);
  if (std::filesystem::exists(spool)) {
    ASSERT_EQ(spool_integrity(spool), "ok") << "the spool must survive the kill intact";
  }
  left.notices = notices(root);
  ASSERT_LE(left.notices, 1) << "a killed run writes at most one notice";
  left.pending = names_a_pending_notice(root);
  if (!left.sentinel_is_new) {
    ASSERT_EQ(left.notices, 0) << "a notice must not exist before the sentinel names it";
  } else if (!left.pending) {
    ASSERT_EQ(left.notices, 1) << "a new sentinel that names no pending notice must have it";
  }
}

// Runs the hook as `version` to completion; it must be quiet on both streams.
void run_quietly(const std::filesystem::path& root, std::string_view version) {
  const vc::RunOutput run = vc::run(hook_as(root, version));
  ASSERT_TRUE(run.status.success()) << "a hook run must exit 0, got: " << run.status.text();
  EXPECT_EQ(run.stdout_bytes, "") << "a hook run must print nothing on stdout";
  EXPECT_EQ(run.stderr_bytes, "") << "a hook run after a kill must report no problem";
}

// After a kill: a run at the old version, then one at the new. Each move the sentinel really
// makes has exactly one notice, whether the killed run's notice was committed or only named.
void expect_a_downgrade_and_upgrade_to_be_noticed_once_each(const std::filesystem::path& root,
                                                            std::int64_t notices_before,
                                                            bool sentinel_moved) {
  ASSERT_NO_FATAL_FAILURE(run_quietly(root, old_version));
  ASSERT_NO_FATAL_FAILURE(run_quietly(root, tool_version));
  // Moved: old -> new (killed run), new -> old, old -> new. Otherwise only old -> new.
  EXPECT_EQ(notices(root) - notices_before, sentinel_moved ? 3 : 1)
      << "each move of the sentinel must have exactly one notice";
  EXPECT_EQ(recorded_version(sentinel_bytes(root)), tool_version);
  EXPECT_FALSE(names_a_pending_notice(root)) << sentinel_bytes(root).value_or("");
  EXPECT_EQ(sentinel_temporaries(root), std::vector<std::string>{})
      << "the later runs must settle every file a killed run left";
}

// The system calls one run of `command` makes, by name, with how often each is made; empty when
// strace cannot trace here (`why` says why).
std::map<std::string, int> system_calls(vc::process_command command,
                                        const std::filesystem::path& trace, std::string& why) {
  command.wrapper = {"strace", "-qq", "-o", trace.string()};
  std::map<std::string, int> calls;
  try {
    const vc::RunOutput output = vc::run(command);
    if (!output.status.success()) {
      why = "strace cannot trace here (" + output.status.text() + "): " + output.stderr_bytes;
      return calls;
    }
  } catch (const std::exception& error) {
    why = std::string("strace is not available: ") + error.what();
    return calls;
  }
  std::ifstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t open = line.find('(');
    if (open != std::string::npos && open > 0) ++calls[line.substr(0, open)];
  }
  return calls;
}

void kill_at(vc::process_command command, const std::string& call, int occurrence) {
  command.wrapper = {
      "strace",    "-qq", "-o",
      "/dev/null", "-e",  "inject=" + call + ":signal=KILL:when=" + std::to_string(occurrence)};
  vc::run(command);
}

using home_step = std::function<void(const std::filesystem::path& root)>;
using command_in = std::function<vc::process_command(const std::filesystem::path& root)>;

// Kills the command `run` makes for a home at each system call an untouched run of it makes, each
// time in a fresh home that `prepare` readies, and hands that home to `check` after the kill. The
// sweep stops at the first fatal failure. False, with `why`, when strace cannot trace here.
bool kill_at_every_call(const home_step& prepare, const command_in& run, const home_step& check,
                        std::string& why) {
  std::map<std::string, int> calls;
  {
    const vc::Sandbox sandbox;
    prepare(sandbox.root());
    if (::testing::Test::HasFatalFailure()) return true;
    calls = system_calls(run(sandbox.root()), sandbox.root() / "trace", why);
  }
  if (calls.empty()) return false;
  for (const auto& [call, count] : calls) {
    for (int occurrence = 1; occurrence <= count; ++occurrence) {
      SCOPED_TRACE("SIGKILL at " + call + " #" + std::to_string(occurrence));
      const vc::Sandbox sandbox;
      prepare(sandbox.root());
      if (::testing::Test::HasFatalFailure()) return true;
      kill_at(run(sandbox.root()), call, occurrence);
      check(sandbox.root());
      if (::testing::Test::HasFatalFailure()) return true;
    }
  }
  return true;
}

// Where a kill left the protocol, judged by what the run left behind.
struct protocol_tally {
  int nothing_begun = 0;          // old sentinel, no notice
  int pending_not_committed = 0;  // the new sentinel naming its notice, no notice
  int committed_not_cleared = 0;  // the new sentinel naming its notice, and the notice
  int cleared = 0;                // the new sentinel and its notice

  void count(const kill_aftermath& left) {
    if (!left.sentinel_is_new) {
      ++nothing_begun;
    } else if (!left.pending) {
      ++cleared;
    } else if (left.notices == 1) {
      ++committed_not_cleared;
    } else {
      ++pending_not_committed;
    }
  }

  void print() const {
    std::cout << "[ kills    ] nothing begun: " << nothing_begun
              << ", pending but not committed: " << pending_not_committed
              << ", committed but not cleared: " << committed_not_cleared
              << ", cleared: " << cleared << "\n";
  }
};

TEST(crash_safety, sigkill_at_every_system_call_of_the_emission_path_loses_or_doubles_no_notice) {
  protocol_tally tally;
  std::string why;
  const bool traced = kill_at_every_call(
      prepare_upgrade,
      [](const std::filesystem::path& root) { return hook_as(root, tool_version); },
      [&tally](const std::filesystem::path& root) {
        kill_aftermath left;
        ASSERT_NO_FATAL_FAILURE(read_kill_aftermath(root, left));
        tally.count(left);
        ASSERT_NO_FATAL_FAILURE(
            expect_a_downgrade_and_upgrade_to_be_noticed_once_each(root, 0, left.sentinel_is_new));
      },
      why);
  if (!traced) GTEST_SKIP() << why;
  tally.print();
  EXPECT_GT(tally.pending_not_committed, 0) << "some kill must land between naming and commit";
  EXPECT_GT(tally.committed_not_cleared, 0) << "some kill must land between commit and clearing";
}

// An emission into a spool that exists already, where SQLite's lock calls come after the
// journal's creation as well as after its removal, the commit.
void prepare_upgrade_into_an_existing_spool(const std::filesystem::path& root) {
  prepare_upgrade(root);
  vc::create_spool(vc::spool_path(root));
}

TEST(crash_safety, an_error_from_every_lock_call_of_the_emission_path_loses_or_doubles_no_notice) {
  // A lock manager (NFS's, say) may fail the unlock that follows the commit: the notice is then
  // committed although COMMIT reports an error.
  std::string why;
  int lock_calls = 0;
  {
    const vc::Sandbox sandbox;
    prepare_upgrade_into_an_existing_spool(sandbox.root());
    lock_calls =
        system_calls(hook_as(sandbox.root(), tool_version), sandbox.root() / "trace", why)["fcntl"];
  }
  if (lock_calls == 0) GTEST_SKIP() << (why.empty() ? "no fcntl call to fail" : why);

  for (int occurrence = 1; occurrence <= lock_calls; ++occurrence) {
    SCOPED_TRACE("ENOLCK at fcntl #" + std::to_string(occurrence));
    const vc::Sandbox sandbox;
    const std::filesystem::path& root = sandbox.root();
    prepare_upgrade_into_an_existing_spool(root);
    vc::process_command failed = hook_as(root, tool_version);
    failed.wrapper = {"strace", "-qq",
                      "-o",     "/dev/null",
                      "-e",     "inject=fcntl:error=ENOLCK:when=" + std::to_string(occurrence)};
    const vc::RunOutput run = vc::run(failed);
    ASSERT_TRUE(run.status.success()) << run.status.text();

    kill_aftermath left;
    ASSERT_NO_FATAL_FAILURE(read_kill_aftermath(root, left));
    if (!left.sentinel_is_new || left.pending) {
      ASSERT_NO_FATAL_FAILURE(run_quietly(root, tool_version));
    }
    EXPECT_EQ(notices(root), 1) << "one upgrade, one notice; the failed run said: "
                                << run.stderr_bytes;
    EXPECT_EQ(recorded_version(sentinel_bytes(root)), tool_version);
    EXPECT_FALSE(names_a_pending_notice(root)) << sentinel_bytes(root).value_or("");
    EXPECT_EQ(sentinel_temporaries(root), std::vector<std::string>{});
  }
}

// A home where a run was killed after naming its notice in the sentinel, before committing it: the
// first rename is the new sentinel's, the second the clearing's.
void prepare_pending_leftover(const std::filesystem::path& root) {
  prepare_upgrade(root);
  kill_at(hook_as(root, tool_version), "rename", 2);
  ASSERT_TRUE(names_a_pending_notice(root)) << sentinel_bytes(root).value_or("");
  ASSERT_EQ(notices(root), 1) << "the killed run must have committed its notice";
  // Taken out again: the next run must deliver it, which is the longer way.
  vc::execute(vc::spool_path(root), "DELETE FROM messages; DELETE FROM version_change_notices");
}

TEST(crash_safety, sigkill_at_every_system_call_of_a_settling_run_loses_or_doubles_no_notice) {
  // The next run delivers the pending notice, clears it, and has nothing more to do.
  std::string why;
  const bool traced = kill_at_every_call(
      prepare_pending_leftover,
      [](const std::filesystem::path& root) { return hook_as(root, tool_version); },
      [](const std::filesystem::path& root) {
        ASSERT_EQ(recorded_version(sentinel_bytes(root)), tool_version)
            << "the sentinel must hold the new version, whole, got: "
            << sentinel_bytes(root).value_or("(no readable file)");
        ASSERT_EQ(spool_integrity(vc::spool_path(root)), "ok");
        ASSERT_LE(notices(root), 1) << "settling adds at most the pending notice";
        if (!names_a_pending_notice(root)) {
          ASSERT_EQ(notices(root), 1) << "a cleared sentinel must have its notice";
        }
        ASSERT_NO_FATAL_FAILURE(
            expect_a_downgrade_and_upgrade_to_be_noticed_once_each(root, 0, true));
      },
      why);
  if (!traced) GTEST_SKIP() << why;
}

// version-remind over a notice still pending, killed at each of its system calls: the notice is
// carried into the sentinel it writes or stays in the one it would have replaced, and is delivered
// once by the next stop, as are a downgrade and a re-upgrade after it.
TEST(crash_safety, sigkill_at_every_system_call_of_version_remind_loses_or_doubles_no_notice) {
  static const std::string reminded = "1.10.11";
  std::string why;
  const bool traced = kill_at_every_call(
      prepare_pending_leftover,
      [](const std::filesystem::path& root) { return vc::version_remind_command(root, reminded); },
      [](const std::filesystem::path& root) {
        const std::optional<std::string> version = recorded_version(sentinel_bytes(root));
        ASSERT_TRUE(version == tool_version || version == reminded)
            << "the sentinel must be the old or the reminded one, whole, got: "
            << sentinel_bytes(root).value_or("(no readable file)");
        ASSERT_TRUE(names_a_pending_notice(root))
            << "the notice must be carried, got: " << sentinel_bytes(root).value_or("");
        ASSERT_EQ(notices(root), 0);
        // The pending move, and from the old sentinel also its move to the reminded version.
        ASSERT_NO_FATAL_FAILURE(run_quietly(root, reminded));
        EXPECT_EQ(notices(root), version == reminded ? 1 : 2);
        const std::int64_t before = notices(root);
        ASSERT_NO_FATAL_FAILURE(run_quietly(root, tool_version));
        ASSERT_NO_FATAL_FAILURE(run_quietly(root, reminded));
        EXPECT_EQ(notices(root) - before, 2) << "a downgrade and a re-upgrade, one notice each";
        EXPECT_EQ(recorded_version(sentinel_bytes(root)), reminded);
        EXPECT_FALSE(names_a_pending_notice(root)) << sentinel_bytes(root).value_or("");
      },
      why);
  if (!traced) GTEST_SKIP() << why;
}

}  // namespace
}  // namespace robustness
