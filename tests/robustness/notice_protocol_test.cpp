// One notice per version transition across perches, restores, kills and a removed lock file: the
// new sentinel names the notice as pending before the notice's transaction, and no more after it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fd_io.hpp"
#include "file_io.hpp"
#include "home_paths.hpp"
#include "hook_home.hpp"
#include "perch_fixtures.hpp"
#include "permission_override.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "spool_probes.hpp"
#include "sqlite_db.hpp"
#include "standard_home.hpp"
#include "strace_injection.hpp"
#include "tool_commands.hpp"

namespace robustness {
namespace {

namespace fs = std::filesystem;

// The order matters to the tests: sessions[0] is the run that gets held up or killed, and the
// later entries are the stops that come after it.
const std::vector<std::string> sessions = {"session-a", "session-b", "session-c"};

// "session-a" gets "perch-session-a", so a notice's perch tells which session's it went to.
std::string perch_of(const std::string& session) {
  return "perch-" + session;
}

// A home ready for an upgrade notice with one perch for each of the three sessions.
void prepare_three_sessions(const fs::path& root) {
  vc::write_upgrade_fixtures(root, old_version);
  for (const std::string& session : sessions) vc::make_perch(root, perch_of(session), session);
}

// Each run has the same tool_version and differs only in the session its payload names, so the
// runs compete over one and the same transition from old_version.
vc::process_command hook_for(const fs::path& root, const std::string& session) {
  return vc::hook_idle_command(root, tool_version).stdin_payload(payload_for(session));
}

// Sums over the perches because two runs may each put a notice in their own: one row in
// perch-session-a and one in perch-session-b give 2, which a count of either perch alone would
// miss.
std::int64_t notices_in_all_perches(const fs::path& root) {
  std::int64_t total = 0;
  for (const std::string& session : sessions) {
    total += vc::count_version_change_rows(root, perch_of(session));
  }
  return total;
}

// Whether a run holds the home's lock now.
bool home_lock_held(const fs::path& root) {
  // Opened without O_CREAT, so that polling never makes the lock file itself; while no run has
  // made it, the answer is false.
  const vc::unique_fd lock(::open(vc::sentinel_lock_path(root).c_str(), O_RDWR | O_CLOEXEC));
  if (lock.get() < 0) return false;
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) return false;  // released on close
  // Only EWOULDBLOCK means that another open of the file holds the lock. The value is worked out
  // before the descriptor's destructor runs, so its close cannot disturb errno.
  return errno == EWOULDBLOCK;
}

TEST(notice_protocol, a_lock_file_removed_while_a_run_holds_it_doubles_no_notice) {
  const vc::Sandbox sandbox;
  const fs::path& root = sandbox.root();
  prepare_three_sessions(root);
  // Run A takes the lock, then waits for its spool's write lock, which the test holds.
  const fs::path spool_a = vc::spool_path(root, perch_of(sessions[0]));
  // Held by pointer so that the connection can be closed before the rows are counted.
  auto holder = std::make_unique<vc::sqlite_db>(spool_a, vc::sqlite_access::read_write_create);
  // BEGIN IMMEDIATE takes SQLite's write lock at once, not at the first write, and keeps it until
  // the COMMIT below.
  holder->execute("BEGIN IMMEDIATE; CREATE TABLE held(x)");
  std::optional<vc::RunOutput> first;
  // The thread fills `first`, so nothing may read it before the join.
  std::thread run_a([&] { first = vc::run(hook_for(root, sessions[0])); });
  while (!home_lock_held(root)) std::this_thread::sleep_for(std::chrono::milliseconds(2));

  // A clean-up removes the lock file; run B makes a new one and finds nothing in its way.
  fs::remove(vc::sentinel_lock_path(root));
  // Runs to its end while run A still waits. flock belongs to the file, not its name, so a lock on
  // the new file does not exclude run A.
  const vc::RunOutput second = vc::run(hook_for(root, sessions[1]));
  // Frees the spool before the join, so that run A can go on and end.
  holder->execute("COMMIT");
  holder.reset();
  run_a.join();

  // Fatal, since the messages below dereference `first`.
  ASSERT_TRUE(first && first->status.success()) << (first ? first->status.text() : "no run");
  EXPECT_TRUE(second.status.success()) << second.status.text();
  // None is allowed here, as both runs may have left the notice to a later one; two never are.
  EXPECT_LE(notices_in_all_perches(root), 1)
      << "run A said: " << first->stderr_bytes << "; run B said: " << second.stderr_bytes;
  // Whatever the two left undone, the next stop finishes.
  const vc::RunOutput later = vc::run(hook_for(root, sessions[2]));
  EXPECT_EQ(notices_in_all_perches(root), 1)
      << "one upgrade, one notice; run A said: " << first->stderr_bytes
      << "; run B said: " << second.stderr_bytes << "; the later run said: " << later.stderr_bytes;
  EXPECT_EQ(recorded_version(sentinel_bytes(root)), tool_version);
}

TEST(notice_protocol, a_run_killed_before_clearing_is_completed_by_another_sessions_stop) {
  SKIP_UNLESS_STRACE_INJECTS();
  const vc::Sandbox sandbox;
  const fs::path& root = sandbox.root();
  prepare_three_sessions(root);

  // Killed at its second rename: after the notice's commit, before the sentinel is cleared.
  vc::run(
      robustness::under_strace(hook_for(root, sessions[0]), {"inject=rename:signal=KILL:when=2"}));
  // Together with the next check this proves that the kill fell between commit and clearing; at
  // any other point the rest would test something else.
  ASSERT_EQ(vc::count_version_change_rows(root, perch_of(sessions[0])), 1)
      << "the killed run must have committed its notice";
  ASSERT_TRUE(names_a_pending_notice(root)) << sentinel_bytes(root).value_or("");

  for (const std::string& session : {sessions[1], sessions[2]}) {
    SCOPED_TRACE(session);
    const vc::RunOutput run = vc::run(hook_for(root, session));
    EXPECT_TRUE(run.status.success()) << run.status.text();
    EXPECT_EQ(run.stderr_bytes, "") << "clearing a delivered notice is no problem";
  }
  // Both later sessions have perches of their own, so a run that gave the notice afresh would
  // bring the total to 2 or 3.
  EXPECT_EQ(notices_in_all_perches(root), 1) << "one transition, one notice, in one perch";
  EXPECT_FALSE(names_a_pending_notice(root)) << sentinel_bytes(root).value_or("");
  // The killed run stopped at a rename, so a temporary it left must be gone by now too.
  EXPECT_EQ(sentinel_temporaries(root), std::vector<std::string>{});
}

TEST(notice_protocol, a_sentinel_restored_from_a_backup_gets_a_notice_for_its_upgrade) {
  const vc::Sandbox sandbox;
  const fs::path& root = sandbox.root();
  vc::write_changelog(root);
  vc::make_perch(root, standard_perch);
  const auto hook_as = [&](std::string_view version) {
    return vc::run(
        vc::hook_idle_command(root, version).stdin_payload(std::string(standard_payload)));
  };
  ASSERT_TRUE(vc::run(vc::version_remind_command(root, std::string(old_version))).status.success());
  const fs::path sentinel = vc::sentinel_path(root);
  const fs::path backup = root / "sentinel-backup";
  // Copied before the first upgrade, so the backup still records old_version.
  fs::copy_file(sentinel, backup);

  EXPECT_EQ(hook_as(tool_version).stderr_bytes, "");
  ASSERT_EQ(vc::count_version_change_rows(root, standard_perch), 1);
  fs::copy_file(backup, sentinel, fs::copy_options::overwrite_existing);  // rolled back
  // The count of 2 below also covers this run: a notice for the step back would make it 3.
  EXPECT_EQ(hook_as(old_version).stderr_bytes, "");                       // quiet
  const vc::RunOutput upgrade = hook_as(tool_version);
  EXPECT_EQ(upgrade.stderr_bytes, "");
  EXPECT_EQ(vc::count_version_change_rows(root, standard_perch), 2)
      << "the second real upgrade must get its own notice";
  EXPECT_EQ(recorded_version(sentinel_bytes(root)), tool_version);
}

TEST(notice_protocol, leaves_files_that_only_look_like_its_temporaries) {
  const vc::Sandbox sandbox;
  const fs::path& root = sandbox.root();
  vc::write_standard_home(root);
  // The second suffix has the shape mkstemp gives, six letters and digits, so a clean-up going by
  // the name's pattern alone would take it.
  const std::vector<std::string> names = {".last-seen-version.json.2025q4",
                                          ".last-seen-version.json.Ab12Cd"};
  for (const std::string& name : names) vc::write_file(root / name, "notes\n");

  EXPECT_EQ(
      vc::run(
          vc::hook_idle_command(root, tool_version).stdin_payload(std::string(standard_payload)))
          .stderr_bytes,
      "");
  // A second kind of run that writes the sentinel; it too must spare the files, and it adds no
  // notice to the hook's one.
  EXPECT_TRUE(vc::run(vc::version_remind_command(root, std::string(old_version))).status.success());
  for (const std::string& name : names) {
    EXPECT_EQ(vc::read_text_file(root / name), "notes\n") << name << " must survive";
  }
  EXPECT_EQ(vc::count_version_change_rows(root, standard_perch), 1);
}

}  // namespace
}  // namespace robustness
