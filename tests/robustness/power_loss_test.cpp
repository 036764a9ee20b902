// Power lost right after a hook run: the file systems keep what was flushed to their devices. A
// sentinel that records the new version must never outlive its notice, even when the perch's
// spool lies on another file system than the home, which may reach its disk first.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "home_paths.hpp"
#include "hook_home.hpp"
#include "loop_mount.hpp"
#include "perch_fixtures.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "spool_probes.hpp"
#include "spool_schema.hpp"
#include "sqlite_db.hpp"
#include "tool_commands.hpp"

namespace robustness {
namespace {

namespace fs = std::filesystem;

TEST(power_loss, leaves_no_new_sentinel_without_its_notice_on_another_file_system) {
  const vc::Sandbox scratch;
  loop_mounted_ext4 home_fs(scratch.root() / "home");
  loop_mounted_ext4 spool_fs(scratch.root() / "spool");
  if (!home_fs.mounted() || !spool_fs.mounted()) {
    GTEST_SKIP() << "no loop-mounted ext4 here: " << home_fs.problem() << spool_fs.problem();
  }
  // The home on one file system; its perch, reached through a link, on the other, with a spool
  // the host made already.
  const fs::path& home = home_fs.root();
  vc::write_upgrade_fixtures(home, old_version);
  vc::make_perch(spool_fs.root(), standard_perch);
  fs::create_directories(home / vc::perch_directory_name);
  fs::create_directory_symlink(vc::perch_path(spool_fs.root()), vc::perch_path(home));
  vc::create_spool(vc::spool_path(spool_fs.root()));
  ASSERT_TRUE(home_fs.flush() && spool_fs.flush());

  const vc::RunOutput hook = vc::run(
      vc::hook_idle_command(home, tool_version).stdin_payload(std::string(standard_payload)));
  ASSERT_TRUE(hook.status.success()) << hook.status.text();
  ASSERT_EQ(hook.stderr_bytes, "");

  // The home's file system reaches its disk first; then the power goes.
  ASSERT_TRUE(home_fs.flush());
  ASSERT_TRUE(home_fs.snapshot_to(scratch.root() / "home-after.img")) << home_fs.problem();
  ASSERT_TRUE(spool_fs.snapshot_to(scratch.root() / "spool-after.img")) << spool_fs.problem();

  const loop_mounted_ext4 home_after =
      loop_mounted_ext4::of_image(scratch.root() / "home-after.img", scratch.root() / "home-after");
  const loop_mounted_ext4 spool_after = loop_mounted_ext4::of_image(
      scratch.root() / "spool-after.img", scratch.root() / "spool-after");
  ASSERT_TRUE(home_after.mounted()) << home_after.problem();
  ASSERT_TRUE(spool_after.mounted()) << spool_after.problem();
  ASSERT_EQ(recorded_version(sentinel_bytes(home_after.root())), tool_version)
      << "the flushed home must hold the new sentinel";
  // Opening the spool rolls back whatever its journal says was not committed.
  EXPECT_EQ(vc::count_version_change_rows(spool_after.root(), standard_perch), 1)
      << "the new sentinel survived the power loss, so its notice must have too";
}

}  // namespace
}  // namespace robustness
