// `vyr status` on homes where reading a spool or foreseeing a refusal is hard: it creates,
// changes and locks nothing in the home (its system calls, traced, say so), and the hook, run
// next the same way, does what status said.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "file_io.hpp"
#include "home_paths.hpp"
#include "hook_home.hpp"
#include "perch_fixtures.hpp"
#include "permission_override.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "spool_probes.hpp"
#include "spool_schema.hpp"
#include "sqlite_db.hpp"
#include "standard_home.hpp"
#include "strace_injection.hpp"
#include "tool_commands.hpp"

namespace robustness {
namespace {

namespace fs = std::filesystem;

// Whatever an arrangement keeps up while status and the hook run.
using held_state = std::shared_ptr<void>;

vc::process_command hook_run(const fs::path& root,
                             const std::string& session = std::string(vc::standard_session)) {
  return vc::hook_idle_command(root, tool_version).stdin_payload(payload_for(session));
}

vc::process_command status_run(const fs::path& root, const std::string& session) {
  vc::process_command command = vc::hook_idle_command(root, tool_version);
  command.args = {"status", "--session", session, "--json"};
  return command;
}

void make_wal_spool(const fs::path& root) {
  vc::create_spool(vc::spool_path(root), "WAL");
}

// Runs the upgrade's hook and kills it at the n-th call of `call`.
void kill_the_upgrade_at(const fs::path& root, const std::string& call, int occurrence) {
  vc::process_command killed = hook_run(root);
  killed.wrapper = {"strace", "-qq",
                    "-o",     "/dev/null",
                    "-e",     "inject=" + call + ":signal=KILL:when=" + std::to_string(occurrence)};
  vc::run(killed);
}

held_state nothing_held() {
  return nullptr;
}

struct agreement_case {
  std::string name;
  std::function<held_state(const fs::path& root)> arrange;
  std::string action;  // what status says the hook will do
  std::string reason;
  bool needs_permissions = false;
  bool last_notice_found = false;
  std::string session = std::string(vc::standard_session);
  // With a notice pending: what status says the hook does with it ("" with none), and whether the
  // hook then clears it (the sentinel keeps its version) and adds it to the standard perch.
  std::string pending_action = "";
  bool clears_pending = false;
  bool delivers_pending = false;
  // The hostile state stays while the hook runs too: status foresees it.
  bool held_through_the_hook = false;
  // The case makes a device node or a mount, which only root may.
  bool needs_root = false;
};

// Another connection to the standard spool, kept open with what `sql` left in it (a write in the
// WAL, a write lock) until the case releases it.
held_state spool_connection_that_ran(const fs::path& root, std::string_view sql) {
  auto db = std::make_shared<vc::sqlite_db>(vc::spool_path(root), vc::sqlite_access::read_write);
  db->execute(sql);
  return db;
}

// The upgrade's hook killed after committing its notice, before clearing it from the sentinel.
held_state committed_pending_notice(const fs::path& root) {
  kill_the_upgrade_at(root, "rename", 2);
  return nothing_held();
}

// The same, with the notice taken out of the spool again: the next run must deliver it.
held_state uncommitted_pending_notice(const fs::path& root) {
  committed_pending_notice(root);
  vc::execute(vc::spool_path(root), "DELETE FROM messages; DELETE FROM version_change_notices");
  return nothing_held();
}

void PrintTo(const agreement_case& c, std::ostream* out) {
  *out << c.name;
}

// The traced calls of status that create, change or lock something under `root` (strace's -y
// names the file behind each descriptor): a shared lock held for a read is no change, nor is a
// lock call that failed.
std::vector<std::string> changes_in(const fs::path& trace, const fs::path& root) {
  const std::vector<std::string> changing = {
      "mkdir",    "mkdirat", "unlink",  "unlinkat",  "rename",    "renameat",  "renameat2",
      "link",     "linkat",  "symlink", "symlinkat", "truncate",  "ftruncate", "write",
      "pwrite64", "writev",  "pwritev", "fsync",     "fdatasync", "flock",     "fallocate"};
  std::vector<std::string> found;
  std::ifstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(root.string()) == std::string::npos) continue;
    // "PID name(arguments) = result": the call's name follows the process id.
    const std::size_t name_start = line.find_first_not_of("0123456789 ");
    const std::size_t open = line.find('(', name_start);
    if (name_start == std::string::npos || open == std::string::npos) continue;
    const std::string name = line.substr(name_start, open - name_start);
    const bool opens_to_change =
        (name == "openat" || name == "open" || name == "creat") &&
        (line.find("O_CREAT") != std::string::npos || line.find("O_WRONLY") != std::string::npos ||
         line.find("O_RDWR") != std::string::npos);
    const bool locks = name == "fcntl" && line.find("_SETLK") != std::string::npos &&
                       line.find("F_WRLCK") != std::string::npos && line.ends_with(" = 0");
    if (opens_to_change || locks ||
        std::find(changing.begin(), changing.end(), name) != changing.end()) {
      found.push_back(line);
    }
  }
  return found;
}

class status_agreement : public ::testing::TestWithParam<agreement_case> {};

TEST_P(status_agreement, status_changes_nothing_and_the_hook_does_what_it_said) {
  const agreement_case& c = GetParam();
  if (c.needs_permissions && !vc::permissions_bind()) {
    GTEST_SKIP() << vc::permissions_do_not_bind_reason();
  }
  if (c.needs_root && ::geteuid() != 0)
    GTEST_SKIP() << "needs root to make a device node or a mount";
  SKIP_UNLESS_STRACE_INJECTS();
  const vc::Sandbox sandbox;
  const fs::path root = sandbox.root() / "home";
  fs::create_directories(root);
  vc::write_standard_home(root);
  held_state held = c.arrange(root);
  const auto as_run = [&c](vc::process_command command) {
    return c.needs_permissions ? vc::without_permission_override(std::move(command)) : command;
  };

  const std::optional<std::string> sentinel_before = sentinel_bytes(root);
  const fs::path trace = sandbox.root() / "status.trace";
  vc::process_command status = as_run(status_run(root, c.session));
  status.wrapper.insert(status.wrapper.begin(),
                        {"strace", "-f", "-y", "-qq", "-s", "0", "-o", trace.string()});
  status = without_leak_checker(std::move(status));
  const vc::RunOutput report = vc::run(status);
  ASSERT_TRUE(report.status.success()) << report.status.text() << ": " << report.stderr_bytes;
  EXPECT_EQ(changes_in(trace, root), std::vector<std::string>{})
      << "status must create, change and lock nothing in the home";

  const nlohmann::json json = nlohmann::json::parse(report.stdout_bytes);
  EXPECT_EQ(json["decision"]["action"], c.action) << json["decision"].dump();
  EXPECT_EQ(json["decision"]["reason"], c.reason) << json["decision"].dump();
  EXPECT_EQ(json["last_notice"]["found"], c.last_notice_found) << json["last_notice"].dump();
  if (c.pending_action.empty()) {
    EXPECT_EQ(json["pending"], nullptr) << json["pending"].dump();
  } else {
    EXPECT_EQ(json["pending"]["action"], c.pending_action) << json["pending"].dump();
  }

  // What status cannot foresee, such as a writer holding the spool too long, is let go first.
  if (!c.held_through_the_hook) held.reset();
  const vc::RunOutput hook = vc::run(as_run(hook_run(root, c.session)));
  held.reset();
  ASSERT_TRUE(hook.status.success()) << hook.status.text();
  // Counted only now: opening the spool to count would already change a hostile one.
  const std::int64_t added =
      vc::count_version_change_rows(root, standard_perch) - (c.last_notice_found ? 1 : 0);
  EXPECT_EQ(added, (c.action == "add_notice" ? 1 : 0) + (c.delivers_pending ? 1 : 0))
      << "status said " << c.reason << "; the hook said: " << hook.stderr_bytes;
  if (c.clears_pending) {
    EXPECT_EQ(recorded_version(sentinel_bytes(root)), recorded_version(sentinel_before));
    EXPECT_FALSE(names_a_pending_notice(root))
        << "the hook must clear the pending notice; it said: " << hook.stderr_bytes;
  } else if (c.action == "nothing") {
    EXPECT_EQ(sentinel_bytes(root), sentinel_before) << "status said " << c.reason;
  } else {
    EXPECT_EQ(recorded_version(sentinel_bytes(root)), tool_version)
        << "status said " << c.reason << "; the hook said: " << hook.stderr_bytes;
  }
}

held_state special_file(const fs::path& path, mode_t kind) {
  if (::mknod(path.c_str(), kind | 0600, kind == S_IFCHR ? makedev(1, 3) : 0) != 0) {
    throw std::system_error(errno, std::generic_category(), "mknod " + path.string());
  }
  return nothing_held();
}

// The sentinel mounted over with a copy of itself, as a container's bind mount would: it can be
// written in place but never replaced. Unmounted on release.
held_state bind_mounted_sentinel(const fs::path& root) {
  const fs::path sentinel = vc::sentinel_path(root);
  fs::copy_file(sentinel, root / "mounted-sentinel");
  if (::mount((root / "mounted-sentinel").c_str(), sentinel.c_str(), nullptr, MS_BIND, nullptr) !=
      0) {
    throw std::system_error(errno, std::generic_category(), "bind-mount " + sentinel.string());
  }
  return held_state(nullptr, [sentinel](void*) { ::umount2(sentinel.c_str(), MNT_DETACH); });
}

INSTANTIATE_TEST_SUITE_P(
    homes, status_agreement,
    ::testing::Values(
        // A run killed between its commit and clearing it, into a WAL spool: the notice is there.
        agreement_case{.name = "wal_spool_with_a_committed_pending_notice",
                       .arrange =
                           [](const fs::path& root) {
                             make_wal_spool(root);
                             return committed_pending_notice(root);
                           },
                       .action = "nothing",
                       .reason = "up_to_date",
                       .last_notice_found = true,
                       .pending_action = "complete",
                       .clears_pending = true},
        // Another connection keeps the notice in the WAL, not yet in the database.
        agreement_case{.name = "notice_held_in_the_wal",
                       .arrange =
                           [](const fs::path& root) {
                             make_wal_spool(root);
                             return spool_connection_that_ran(
                                 root,
                                 "INSERT INTO messages(from_id, body) VALUES('version-change', "
                                 "'<old>1.10.8</old><new>1.10.9</new>')");
                           },
                       .action = "add_notice",
                       .reason = "version_changed",
                       .last_notice_found = true},
        // A run killed at its commit, the journal's removal: the hook rolls the journal back and
        // delivers the notice the sentinel names.
        agreement_case{.name = "journal_of_a_run_killed_at_its_commit",
                       .arrange =
                           [](const fs::path& root) {
                             kill_the_upgrade_at(root, "unlink", 1);
                             if (!fs::exists(vc::spool_path(root).string() + "-journal")) {
                               throw std::runtime_error("the killed run left no journal");
                             }
                             return nothing_held();
                           },
                       .action = "nothing",
                       .reason = "up_to_date",
                       .pending_action = "complete",
                       .clears_pending = true,
                       .delivers_pending = true},
        // Another writer holds the spool; status waits for no lock.
        agreement_case{.name = "spool_held_by_a_writer_with_a_pending_notice",
                       .arrange =
                           [](const fs::path& root) {
                             committed_pending_notice(root);
                             return spool_connection_that_ran(root, "BEGIN IMMEDIATE");
                           },
                       .action = "nothing",
                       .reason = "up_to_date",
                       .last_notice_found = true,
                       .pending_action = "complete",
                       .clears_pending = true},
        // A session without a perch completes a notice whose perch is there.
        agreement_case{.name = "pending_notice_seen_by_a_session_without_a_perch",
                       .arrange = uncommitted_pending_notice,
                       .action = "nothing",
                       .reason = "up_to_date",
                       .session = "session-without-a-perch",
                       .pending_action = "complete",
                       .clears_pending = true,
                       .delivers_pending = true},
        agreement_case{.name = "pending_notice_behind_a_lock_file_that_is_a_link",
                       .arrange =
                           [](const fs::path& root) {
                             committed_pending_notice(root);
                             fs::remove(vc::sentinel_lock_path(root));
                             fs::create_symlink(root / "planted-lock",
                                                vc::sentinel_lock_path(root));
                             return nothing_held();
                           },
                       .action = "nothing",
                       .reason = "unusable_lock",
                       .last_notice_found = true,
                       .pending_action = "complete"},
        agreement_case{.name = "pending_notice_whose_spool_cannot_be_opened",
                       .arrange =
                           [](const fs::path& root) {
                             uncommitted_pending_notice(root);
                             fs::permissions(vc::spool_path(root), fs::perms::none);
                             return nothing_held();
                           },
                       .action = "nothing",
                       .reason = "pending_kept",
                       .needs_permissions = true,
                       .pending_action = "keep"},
        agreement_case{"lock_file_read_only",
                       [](const fs::path& root) {
                         const fs::path lock = vc::sentinel_lock_path(root);
                         vc::write_file(lock, "");
                         fs::permissions(lock, fs::perms(0444));
                         return nothing_held();
                       },
                       "nothing", "unusable_lock", true},
        agreement_case{"lock_file_of_another_user",
                       [](const fs::path& root) {
                         const fs::path lock = vc::sentinel_lock_path(root);
                         vc::write_file(lock, "");
                         fs::permissions(lock, fs::perms(0600));
                         if (::chown(lock.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0) {
                           throw std::system_error(errno, std::generic_category(), "chown");
                         }
                         return nothing_held();
                       },
                       "nothing", "unusable_lock", true},
        agreement_case{
            "spool_a_fifo",
            [](const fs::path& root) { return special_file(vc::spool_path(root), S_IFIFO); },
            "nothing", "unusable_spool"},
        agreement_case{"wal_a_fifo",
                       [](const fs::path& root) {
                         make_wal_spool(root);
                         return special_file(vc::spool_path(root).string() + "-wal", S_IFIFO);
                       },
                       "nothing", "unusable_spool"},
        agreement_case{"journal_a_symbolic_link",
                       [](const fs::path& root) {
                         fs::create_symlink(root / "elsewhere",
                                            vc::spool_path(root).string() + "-journal");
                         return nothing_held();
                       },
                       "nothing", "unusable_spool"},
        agreement_case{.name = "sentinel_a_mount_point",
                       .arrange = bind_mounted_sentinel,
                       .action = "nothing",
                       .reason = "fixed_sentinel",
                       .held_through_the_hook = true,
                       .needs_root = true},
        agreement_case{.name = "shm_a_character_device",
                       .arrange =
                           [](const fs::path& root) {
                             return special_file(vc::spool_path(root).string() + "-shm", S_IFCHR);
                           },
                       .action = "nothing",
                       .reason = "unusable_spool",
                       .needs_root = true}),
    ::testing::PrintToStringParamName());

}  // namespace
}  // namespace robustness
