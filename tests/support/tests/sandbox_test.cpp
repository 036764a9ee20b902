/*
 * Checks a sandbox's whole life: where it is created, how a failed creation is reported, and that
 * destruction leaves nothing behind. TMPDIR steers the location through scoped_env. Removal is
 * checked both in this process and in a child that ordinary permission bits bind, since a
 * privileged process could delete a locked tree without any special handling.
 */
#include "sandbox.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <system_error>

#include "file_io.hpp"
#include "home_paths.hpp"
#include "permission_override.hpp"
#include "process_run.hpp"
#include "root_files.hpp"
#include "scoped_env.hpp"

namespace {

namespace fs = std::filesystem;

TEST(sandbox, is_a_fresh_empty_absolute_directory_in_the_temporary_directory) {
  const vc::Sandbox first;
  // Both are alive at once, so their roots have to differ.
  const vc::Sandbox second;
  for (const auto* sandbox : {&first, &second}) {
    const fs::path& root = sandbox->root();
    EXPECT_TRUE(root.is_absolute()) << root;
    EXPECT_TRUE(fs::is_directory(root)) << root;
    EXPECT_TRUE(fs::is_empty(root)) << root;
    // The temporary directory may be given as a relative path, while root is absolute, hence the
    // conversion before comparing.
    EXPECT_EQ(root.parent_path(), fs::absolute(fs::temp_directory_path())) << root;
  }
  EXPECT_NE(first.root(), second.root());
}

TEST(sandbox, honours_tmpdir) {
  const vc::Sandbox outer;
  const vc::scoped_env tmpdir("TMPDIR", outer.root().native());
  // Declared last and so destroyed first: inner is removed, then TMPDIR is restored, then outer
  // goes.
  const vc::Sandbox inner;
  EXPECT_EQ(inner.root().parent_path(), outer.root());
}

TEST(sandbox, missing_temporary_directory_names_it) {
  const vc::scoped_env tmpdir("TMPDIR", "/nonexistent-version-changelog-tmp");
  try {
    const vc::Sandbox sandbox;
    FAIL() << "created " << sandbox.root();
  } catch (const std::system_error& error) {
    EXPECT_STREQ(
        error.what(),
        "cannot create sandbox in /nonexistent-version-changelog-tmp: No such file or directory");
  }
}

TEST(sandbox, destruction_removes_everything_below_the_root) {
  // A copy of the path held outside the block, because sandbox.root() cannot be used once the
  // sandbox is gone.
  fs::path root;
  {
    const vc::Sandbox sandbox;
    root = sandbox.root();
    fs::create_directories(vc::perch_path(root, "test-vyr"));
    vc::write_file(vc::spool_path(root, "test-vyr"), "rows");
    // A directory the tool left without write permission must not keep the sandbox alive.
    fs::create_directories(root / "locked" / "inner");
    vc::write_file(root / "locked" / "inner" / "file", "x");
    // Read and execute still allow listing and entering the directory, but its entries cannot be
    // unlinked without write permission. The file has to be created before this.
    fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_FALSE(fs::exists(root)) << root;
}

// Removal must not count on root ignoring permission bits: the sandbox is let go in a child that
// permission bits bind.
TEST(sandbox, destruction_removes_a_tree_without_write_permission_where_permissions_bind) {
  if (!vc::permissions_bind()) GTEST_SKIP() << vc::permissions_do_not_bind_reason();
  const vc::Sandbox outer;  // the child's temporary directory: whatever it leaves goes with it
  vc::process_command child;
  child.program = SANDBOX_CHILD_PATH;
  child.env("TMPDIR", outer.root().native());
  const vc::RunOutput output = vc::run(vc::without_permission_override(child));
  // The child exits 0 only when its sandbox root is gone; on failure its standard output names the
  // root left behind.
  EXPECT_TRUE(output.status.success())
      << "the sandbox " << output.stdout_bytes << "was left behind (" << output.status.text()
      << "); stderr: " << output.stderr_bytes;
  EXPECT_TRUE(fs::is_empty(outer.root())) << "the child's temporary directory must be empty";
}

}  // namespace
