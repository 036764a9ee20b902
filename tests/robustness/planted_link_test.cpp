// A home or a perch directory reached through a link keeps working. (A link planted in a file's
// own name is refused where the home's files are opened, and in the hostile-input table.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "home_paths.hpp"
#include "hook_home.hpp"
#include "perch_fixtures.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "spool_probes.hpp"
#include "standard_home.hpp"
#include "tool_commands.hpp"

namespace robustness {
namespace {

namespace fs = std::filesystem;

vc::RunOutput upgrade_run(const fs::path& home) {
  return vc::run(
      vc::hook_idle_command(home, tool_version).stdin_payload(std::string(standard_payload)));
}

class planted_link : public ::testing::Test {
 protected:
  void SetUp() override { vc::write_standard_home(root()); }

  const fs::path& root() const { return sandbox_.root(); }

  vc::Sandbox sandbox_;
  vc::Sandbox elsewhere_;
};

TEST_F(planted_link, a_home_and_a_perch_reached_through_links_keep_working) {
  // The perch lives elsewhere, linked into vyrery; the home is reached through a link too.
  const fs::path real_perch = elsewhere_.root() / "real-perch";
  fs::rename(vc::perch_path(root()), real_perch);
  fs::create_directory_symlink(real_perch, vc::perch_path(root()));
  const fs::path linked_home = elsewhere_.root() / "linked-home";
  fs::create_directory_symlink(root(), linked_home);

  const vc::RunOutput output = upgrade_run(linked_home);
  EXPECT_TRUE(output.status.success()) << output.status.text();
  EXPECT_EQ(output.stderr_bytes, "") << "the hook must report no problem";
  EXPECT_EQ(vc::count_version_change_rows(root(), standard_perch), 1);
  EXPECT_TRUE(fs::is_regular_file(real_perch / vc::spool_file_name));
  EXPECT_EQ(recorded_version(sentinel_bytes(root())), tool_version);
}

}  // namespace
}  // namespace robustness
