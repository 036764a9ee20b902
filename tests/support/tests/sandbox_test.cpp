#include "sandbox.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <system_error>

#include "root_files.hpp"
#include "scoped_env.hpp"

namespace {

namespace fs = std::filesystem;

TEST(Sandbox, IsAFreshEmptyAbsoluteDirectoryInTheTemporaryDirectory) {
  const vc::Sandbox first;
  const vc::Sandbox second;
  for (const auto* sandbox : {&first, &second}) {
    const fs::path& root = sandbox->root();
    EXPECT_TRUE(root.is_absolute()) << root;
    EXPECT_TRUE(fs::is_directory(root)) << root;
    EXPECT_TRUE(fs::is_empty(root)) << root;
    EXPECT_EQ(root.parent_path(), fs::absolute(fs::temp_directory_path())) << root;
  }
  EXPECT_NE(first.root(), second.root());
}

TEST(Sandbox, HonoursTmpdir) {
  const vc::Sandbox outer;
  const vc::testing::scoped_env tmpdir("TMPDIR", outer.root().native());
  const vc::Sandbox inner;
  EXPECT_EQ(inner.root().parent_path(), outer.root());
}

TEST(Sandbox, MissingTemporaryDirectoryNamesIt) {
  const vc::testing::scoped_env tmpdir("TMPDIR", "/nonexistent-version-changelog-tmp");
  try {
    const vc::Sandbox sandbox;
    FAIL() << "created " << sandbox.root();
  } catch (const std::system_error& error) {
    EXPECT_STREQ(
        error.what(),
        "cannot create sandbox in /nonexistent-version-changelog-tmp: No such file or directory");
  }
}

TEST(Sandbox, DestructionRemovesEverythingBelowTheRoot) {
  fs::path root;
  {
    const vc::Sandbox sandbox;
    root = sandbox.root();
    fs::create_directories(root / "vyrery" / "test-vyr");
    vc::write_file(root / "vyrery" / "test-vyr" / "spool.db", "rows");
    // A directory the tool left without write permission must not keep the sandbox alive.
    fs::create_directories(root / "locked" / "inner");
    vc::write_file(root / "locked" / "inner" / "file", "x");
    fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_FALSE(fs::exists(root)) << root;
}

}  // namespace
