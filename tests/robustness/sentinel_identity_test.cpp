// Upgrades noticed on a file system that hands the same inode and timestamp to successive
// sentinels: ext4 reuses freed inode numbers, and with 128-byte inodes keeps one-second
// timestamps. A notice keyed by the file's identity alone would be taken for one already given.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "file_io.hpp"
#include "hook_home.hpp"
#include "perch_fixtures.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "spool_probes.hpp"
#include "tool_commands.hpp"

namespace robustness {
namespace {

namespace fs = std::filesystem;

constexpr int rounds = 3;

vc::process_command system_command(std::string program, std::vector<std::string> args) {
  vc::process_command command;
  command.program = std::move(program);
  command.args = std::move(args);
  return command;
}

// A small ext4 image with 128-byte inodes, loop-mounted for the life of the object. `problem`
// says why it could not be made, when it could not.
class loop_mounted_ext4 {
 public:
  explicit loop_mounted_ext4(const fs::path& scratch)
      : image_(scratch / "ext4.img"), mount_point_(scratch / "mnt") {
    if (::geteuid() != 0) {
      problem_ = "mounting a loop device needs root";
      return;
    }
    fs::create_directories(mount_point_);
    fs::resize_file(create(image_), 16 * 1024 * 1024);
    if (!step(system_command("mkfs.ext4", {"-q", "-F", "-I", "128", image_.string()}))) return;
    if (!step(system_command("mount", {"-o", "loop", image_.string(), mount_point_.string()})))
      return;
    mounted_ = true;
  }
  ~loop_mounted_ext4() {
    if (mounted_) step(system_command("umount", {mount_point_.string()}));
  }
  loop_mounted_ext4(const loop_mounted_ext4&) = delete;
  loop_mounted_ext4& operator=(const loop_mounted_ext4&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& problem() const { return problem_; }
  const fs::path& root() const { return mount_point_; }

 private:
  static const fs::path& create(const fs::path& path) {
    vc::write_file(path, "");
    return path;
  }

  bool step(const vc::process_command& command) {
    try {
      const vc::RunOutput output = vc::run(command);
      if (output.status.success()) return true;
      problem_ = command.program + " failed (" + output.status.text() + "): " + output.stderr_bytes;
    } catch (const std::exception& error) {
      problem_ = command.program + " could not run: " + error.what();
    }
    return false;
  }

  fs::path image_;
  fs::path mount_point_;
  bool mounted_ = false;
  std::string problem_;
};

struct file_identity {
  ino_t inode;
  time_t mtime_seconds;
  long mtime_nanoseconds;
  bool operator==(const file_identity&) const = default;
};

TEST(sentinel_identity,
     every_reminded_upgrade_is_noticed_though_the_sentinel_reuses_inode_and_time) {
  const vc::Sandbox scratch;
  const loop_mounted_ext4 ext4(scratch.root());
  if (!ext4.mounted()) GTEST_SKIP() << "no loop-mounted ext4 here: " << ext4.problem();
  const fs::path root = ext4.root() / "home";
  fs::create_directories(root);
  vc::write_changelog(root);
  vc::make_perch(root, standard_perch);
  const fs::path sentinel = root / vc::sentinel_file_name;

  std::vector<file_identity> reminded;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const vc::RunOutput remind =
        vc::run(vc::version_remind_command(root, std::string(old_version)));
    ASSERT_TRUE(remind.status.success()) << remind.stderr_bytes;
    // Pin the time to one second, as rounds within the same second on this file system get.
    const timespec pinned[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, sentinel.c_str(), pinned, 0), 0);
    struct stat info;
    ASSERT_EQ(::stat(sentinel.c_str(), &info), 0);
    reminded.push_back({info.st_ino, info.st_mtim.tv_sec, info.st_mtim.tv_nsec});

    const vc::RunOutput hook = vc::run(
        vc::hook_idle_command(root, tool_version).stdin_payload(std::string(standard_payload)));
    ASSERT_TRUE(hook.status.success()) << hook.status.text();
    EXPECT_EQ(hook.stderr_bytes, "") << "the hook must report no problem";
    EXPECT_EQ(recorded_version(sentinel_bytes(root)), tool_version);
  }
  if (reminded.front() != reminded.back()) {
    GTEST_SKIP() << "ext4 gave the reminded sentinels different inodes (" << reminded.front().inode
                 << ", " << reminded.back().inode << "): the collision was not staged";
  }
  EXPECT_EQ(vc::count_version_change_rows(root, standard_perch), rounds)
      << "each of the " << rounds << " reminded upgrades must give its own notice, though every "
      << "reminded sentinel had inode " << reminded.front().inode << " and the same mtime";
}

TEST(sentinel_identity, every_restore_of_a_hand_written_sentinel_is_a_transition_of_its_own) {
  const vc::Sandbox scratch;
  const loop_mounted_ext4 ext4(scratch.root());
  if (!ext4.mounted()) GTEST_SKIP() << "no loop-mounted ext4 here: " << ext4.problem();
  const fs::path root = ext4.root() / "home";
  fs::create_directories(root);
  vc::write_changelog(root);
  vc::make_perch(root, standard_perch);
  const fs::path sentinel = root / vc::sentinel_file_name;
  // A one-line sentinel without a write id, kept aside as a person's backup.
  const fs::path backup = ext4.root() / "backup.json";
  vc::write_file(backup, sentinel_text(old_version));
  const timespec pinned[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, backup.c_str(), pinned, 0), 0);

  std::vector<file_identity> restored;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // rm + cp -p: a new file with the backup's bytes and modification time.
    fs::remove(sentinel);
    fs::copy_file(backup, sentinel);
    ASSERT_EQ(::utimensat(AT_FDCWD, sentinel.c_str(), pinned, 0), 0);
    struct stat info;
    ASSERT_EQ(::stat(sentinel.c_str(), &info), 0);
    restored.push_back({info.st_ino, info.st_mtim.tv_sec, info.st_mtim.tv_nsec});

    const vc::RunOutput hook = vc::run(
        vc::hook_idle_command(root, tool_version).stdin_payload(std::string(standard_payload)));
    ASSERT_TRUE(hook.status.success()) << hook.status.text();
    EXPECT_EQ(hook.stderr_bytes, "") << "the hook must report no problem";
  }
  if (restored.front() != restored.back()) {
    GTEST_SKIP() << "ext4 gave the restored sentinels different inodes (" << restored.front().inode
                 << ", " << restored.back().inode << "): the collision was not staged";
  }
  EXPECT_EQ(vc::count_version_change_rows(root, standard_perch), rounds)
      << "each of the " << rounds << " restored sentinels must give its own notice, though each "
      << "had inode " << restored.front().inode << " and the same mtime";
}

}  // namespace
}  // namespace robustness
