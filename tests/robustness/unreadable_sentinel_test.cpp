// A sentinel that exists but that the user running the hook cannot read keeps the version it
// records: the hook leaves it, writes no notice and says why and what replaces it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hook_home.hpp"
#include "perch_fixtures.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "sentinel_reader.hpp"
#include "spool_probes.hpp"
#include "tool_commands.hpp"

namespace robustness {
namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

vc::process_command as_nobody(vc::process_command command) {
  std::vector<std::string> wrapper{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                   "--"};
  wrapper.insert(wrapper.end(), command.wrapper.begin(), command.wrapper.end());
  command.wrapper = std::move(wrapper);
  return command;
}

TEST(unreadable_sentinel, owned_by_another_user_is_kept_with_its_version_and_no_notice) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing files to another user needs root";
  const vc::Sandbox sandbox;
  const fs::path& root = sandbox.root();
  vc::write_changelog(root);
  vc::make_perch(root, standard_perch);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), nobody, nobody), 0) << entry.path();
  }
  ASSERT_EQ(::chown(root.c_str(), nobody, nobody), 0);
  // The home is the user's own; only the sentinel is root's, mode 0600.
  vc::write_sentinel(root, old_version);
  fs::permissions(vc::sentinel_path(root), fs::perms::owner_read | fs::perms::owner_write);

  const vc::RunOutput output = vc::run(as_nobody(
      vc::hook_idle_command(root, tool_version).stdin_payload(std::string(standard_payload))));

  ASSERT_TRUE(output.status.success()) << output.status.text() << ": " << output.stderr_bytes;
  EXPECT_EQ(output.stdout_bytes, "");
  EXPECT_EQ(output.stderr_bytes, "vyr: cannot read sentinel " + vc::sentinel_path(root).string() +
                                     ": permission denied; left as it is, no notice (vyr "
                                     "version-remind VERSION replaces it)\n");
  EXPECT_EQ(vc::sentinel_bytes(root), sentinel_text(old_version))
      << "the recorded version must not be replaced";
  EXPECT_EQ(vc::count_version_change_rows(root, standard_perch), 0);

  // The way out the line names works for this user.
  const vc::RunOutput remind =
      vc::run(as_nobody(vc::version_remind_command(root, std::string(tool_version))));
  ASSERT_TRUE(remind.status.success()) << remind.status.text() << ": " << remind.stderr_bytes;
  EXPECT_EQ(recorded_version(vc::sentinel_bytes(root)), tool_version);
}

}  // namespace
}  // namespace robustness
