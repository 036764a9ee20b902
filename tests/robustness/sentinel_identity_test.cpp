// Upgrades noticed on a file system that hands the same inode and timestamp to successive
// sentinels: ext4 reuses freed inode numbers, and with 128-byte inodes keeps one-second
// timestamps. A notice keyed by the file's identity alone would be taken for one already given.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "file_io.hpp"
#include "hook_home.hpp"
#include "loop_mount.hpp"
#include "perch_fixtures.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "spool_probes.hpp"
#include "tool_commands.hpp"

namespace robustness {
namespace {

namespace fs = std::filesystem;

constexpr int identity_rounds = 3;

struct file_identity {
  ino_t inode;
  time_t mtime_seconds;
  long mtime_nanoseconds;
  bool operator==(const file_identity&) const = default;
};

// Sets both times of `path` to one fixed second, as files written within the same second get on
// this file system.
void pin_to_one_second(const fs::path& path) {
  const timespec pinned[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), pinned, 0) != 0) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot pin the times of " + path.string());
  }
}

file_identity identity_of(const fs::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot stat " + path.string());
  }
  return {info.st_ino, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// A product home with the standard perch and the changelog, on a loop-mounted ext4 with 128-byte
// inodes; the test skips visibly where no such file system can be mounted.
class sentinel_identity : public testing::Test {
 protected:
  void SetUp() override {
    if (!ext4_.mounted()) GTEST_SKIP() << "no loop-mounted ext4 here: " << ext4_.problem();
    fs::create_directories(root_);
    vc::write_changelog(root_);
    vc::make_perch(root_, standard_perch);
  }

  // Runs the hook for the standard session; it must succeed and report no problem.
  void run_quiet_hook() const {
    const vc::RunOutput hook = vc::run(
        vc::hook_idle_command(root_, tool_version).stdin_payload(std::string(standard_payload)));
    ASSERT_TRUE(hook.status.success()) << hook.status.text();
    EXPECT_EQ(hook.stderr_bytes, "") << "the hook must report no problem";
  }

  // Why the rounds did not stage the collision, when ext4 gave their sentinels different inodes.
  static std::optional<std::string> collision_not_staged(
      const std::vector<file_identity>& rounds_seen, const std::string& sentinels) {
    if (rounds_seen.front() == rounds_seen.back()) return std::nullopt;
    return "ext4 gave the " + sentinels + " different inodes (" +
           std::to_string(rounds_seen.front().inode) + ", " +
           std::to_string(rounds_seen.back().inode) + "): the collision was not staged";
  }

  // Every round's transition gave its own notice, though each sentinel had the same identity.
  void expect_a_notice_per_round(const std::vector<file_identity>& rounds_seen,
                                 const std::string& transitions) const {
    EXPECT_EQ(vc::count_version_change_rows(root_, standard_perch), identity_rounds)
        << "each of the " << identity_rounds << " " << transitions
        << " must give its own notice, though "
        << "every sentinel had inode " << rounds_seen.front().inode << " and the same mtime";
  }

  const vc::Sandbox scratch_;
  const loop_mounted_ext4 ext4_{scratch_.root() / "ext4", {"-I", "128"}};
  const fs::path root_ = ext4_.root() / "home";
  const fs::path sentinel_ = root_ / vc::sentinel_file_name;
};

TEST_F(sentinel_identity,
       every_reminded_upgrade_is_noticed_though_the_sentinel_reuses_inode_and_time) {
  std::vector<file_identity> reminded;
  for (int round = 0; round < identity_rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const vc::RunOutput remind =
        vc::run(vc::version_remind_command(root_, std::string(old_version)));
    ASSERT_TRUE(remind.status.success()) << remind.stderr_bytes;
    pin_to_one_second(sentinel_);
    reminded.push_back(identity_of(sentinel_));

    ASSERT_NO_FATAL_FAILURE(run_quiet_hook());
    EXPECT_EQ(recorded_version(sentinel_bytes(root_)), tool_version);
  }
  if (const auto why = collision_not_staged(reminded, "reminded sentinels")) GTEST_SKIP() << *why;
  expect_a_notice_per_round(reminded, "reminded upgrades");
}

TEST_F(sentinel_identity, every_restore_of_a_hand_written_sentinel_is_a_transition_of_its_own) {
  // A one-line sentinel without a write id, kept aside as a person's backup.
  const fs::path backup = ext4_.root() / "backup.json";
  vc::write_file(backup, sentinel_text(old_version));
  pin_to_one_second(backup);

  std::vector<file_identity> restored;
  for (int round = 0; round < identity_rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // rm + cp -p: a new file with the backup's bytes and modification time.
    fs::remove(sentinel_);
    fs::copy_file(backup, sentinel_);
    pin_to_one_second(sentinel_);
    restored.push_back(identity_of(sentinel_));

    ASSERT_NO_FATAL_FAILURE(run_quiet_hook());
  }
  if (const auto why = collision_not_staged(restored, "restored sentinels")) GTEST_SKIP() << *why;
  expect_a_notice_per_round(restored, "restored sentinels");
}

}  // namespace
}  // namespace robustness
