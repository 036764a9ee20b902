// Links planted in the home never make vyr create or write a file elsewhere, while a home or a
// perch directory reached through a link keeps working.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "file_io.hpp"
#include "hook_home.hpp"
#include "perch_fixtures.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "spool_probes.hpp"
#include "sqlite_db.hpp"
#include "tool_commands.hpp"

namespace robustness {
namespace {

namespace fs = std::filesystem;

vc::RunOutput upgrade_run(const fs::path& home) {
  return vc::run(
      vc::hook_idle_command(home, tool_version).stdin_payload(std::string(standard_payload)));
}

// The names of the tables in the database at `path`, comma-separated.
std::string table_names(const fs::path& path) {
  std::string names;
  for (const std::string& name :
       vc::query_column(path, "SELECT name FROM sqlite_master ORDER BY name")) {
    names += (names.empty() ? "" : ",") + name;
  }
  return names;
}

class planted_link : public ::testing::Test {
 protected:
  void SetUp() override {
    vc::write_changelog(root());
    vc::make_perch(root(), standard_perch);
    vc::write_sentinel(root(), old_version);
  }

  void expect_refused(const vc::RunOutput& output, const std::string& said) const {
    EXPECT_TRUE(output.status.success()) << output.status.text();
    EXPECT_EQ(output.stdout_bytes, "");
    EXPECT_NE(output.stderr_bytes.find(said), std::string::npos)
        << "stderr must say " << said << ", got: " << output.stderr_bytes;
    EXPECT_EQ(std::count(output.stderr_bytes.begin(), output.stderr_bytes.end(), '\n'), 1)
        << "one line, got: " << output.stderr_bytes;
    EXPECT_EQ(vc::read_sentinel(root()), sentinel_text(old_version)) << "the sentinel is kept";
  }

  const fs::path& root() const { return sandbox_.root(); }
  fs::path spool() const { return root() / "vyrery" / standard_perch / "spool.db"; }

  vc::Sandbox sandbox_;
  vc::Sandbox elsewhere_;
};

TEST_F(planted_link, a_spool_linked_to_another_database_is_left_alone) {
  const fs::path other = elsewhere_.root() / "other.db";
  vc::write_file(other, "");
  vc::execute(other, "CREATE TABLE precious(x)");
  fs::create_symlink(other, spool());

  expect_refused(upgrade_run(root()),
                 spool().string() + " is a symbolic link, which vyr does not follow");
  EXPECT_EQ(table_names(other), "precious") << "no table may be added to the linked database";
}

TEST_F(planted_link, a_dangling_link_at_the_lock_creates_nothing) {
  const fs::path target = elsewhere_.root() / "created-through-the-link";
  fs::create_symlink(target, root() / "last-seen-version.json.lock");

  expect_refused(upgrade_run(root()), "is a symbolic link, which vyr does not follow");
  EXPECT_FALSE(fs::exists(target)) << "the link's target must not be created";
  EXPECT_EQ(vc::count_version_change_rows(root(), standard_perch), 0);

  const vc::RunOutput remind = vc::run(vc::version_remind_command(root(), "1.10.9"));
  EXPECT_EQ(remind.status.code, 1) << "version-remind must refuse the link too";
  EXPECT_NE(remind.stderr_bytes.find("is a symbolic link"), std::string::npos)
      << remind.stderr_bytes;
  EXPECT_FALSE(fs::exists(target)) << "the link's target must not be created";
}

TEST_F(planted_link, a_home_and_a_perch_reached_through_links_keep_working) {
  // The perch lives elsewhere, linked into vyrery; the home is reached through a link too.
  const fs::path real_perch = elsewhere_.root() / "real-perch";
  fs::rename(root() / "vyrery" / standard_perch, real_perch);
  fs::create_directory_symlink(real_perch, root() / "vyrery" / standard_perch);
  const fs::path linked_home = elsewhere_.root() / "linked-home";
  fs::create_directory_symlink(root(), linked_home);

  const vc::RunOutput output = upgrade_run(linked_home);
  EXPECT_TRUE(output.status.success()) << output.status.text();
  EXPECT_EQ(output.stderr_bytes, "") << "the hook must report no problem";
  EXPECT_EQ(vc::count_version_change_rows(root(), standard_perch), 1);
  EXPECT_TRUE(fs::is_regular_file(real_perch / "spool.db"));
  EXPECT_EQ(recorded_version(sentinel_bytes(root())), tool_version);
}

}  // namespace
}  // namespace robustness
