/*
 * Runs replace_file_atomically on real files in a fresh scratch directory for each test. Success
 * is judged three ways: no value returned, the target's content, and the number of entries left
 * beside it. The tests differ in what already stands at the temporary name: nothing, a file, a
 * link or a directory.
 */
#include "atomic_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "file_io.hpp"
#include "home_paths.hpp"
#include "temp_dir.hpp"

namespace vyr {
namespace {

// The temporary file replace_file_atomically writes for "last-seen-version.json" before it renames
// it over the target.
constexpr const char* temporary_name = ".last-seen-version.json.vyr-tmp";

// Counts names starting with a dot too, so a leftover temporary file shows up; "." and ".." are
// not counted.
std::size_t entry_count(const std::filesystem::path& directory) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(directory),
                                                std::filesystem::directory_iterator()));
}

TEST(replace_file_atomically, writes_the_new_content_whole) {
  const vc::temp_dir home{"vyr-unit", "a scratch directory"};
  const std::filesystem::path target = vc::sentinel_path(home.path());
  EXPECT_EQ(replace_file_atomically(target, "new content"), std::nullopt);
  EXPECT_EQ(vc::read_file(target), "new content");
  EXPECT_EQ(entry_count(home.path()), 1u) << "no temporary file may stay behind";
}

TEST(replace_file_atomically, replaces_the_temporary_file_a_killed_run_left) {
  const vc::temp_dir home{"vyr-unit", "a scratch directory"};
  const std::filesystem::path target = vc::sentinel_path(home.path());
  // Content cut off in mid-write, as a killed process leaves it.
  vc::write_file(home / temporary_name, R"({"vers)");
  EXPECT_EQ(replace_file_atomically(target, "new content"), std::nullopt);
  EXPECT_EQ(vc::read_file(target), "new content");
  // One entry means that the leftover was used up and not set aside under another name.
  EXPECT_EQ(entry_count(home.path()), 1u);
}

// Whatever is at the temporary name goes, or every later write would fail on it; a link goes
// itself, and what it leads to is never written.
TEST(replace_file_atomically, removes_a_link_at_the_temporary_path_and_leaves_its_target_alone) {
  const vc::temp_dir home{"vyr-unit", "a scratch directory"};
  const std::filesystem::path target = vc::sentinel_path(home.path());
  const std::filesystem::path elsewhere = home / "elsewhere";
  vc::write_file(elsewhere, "precious");
  std::filesystem::create_symlink(elsewhere, home / temporary_name);
  EXPECT_EQ(replace_file_atomically(target, "new content"), std::nullopt);
  EXPECT_EQ(vc::read_file(target), "new content");
  EXPECT_EQ(vc::read_file(elsewhere), "precious");
  EXPECT_EQ(entry_count(home.path()), 2u) << "only the target and the link's target may stay";
}

// The directory inside makes the one at the temporary name non-empty, so that even removing an
// empty directory would not clear the way. The failure must come before the target is created, and
// must leave the obstacle whole.
TEST(replace_file_atomically, fails_on_a_directory_at_the_temporary_path) {
  const vc::temp_dir home{"vyr-unit", "a scratch directory"};
  const std::filesystem::path target = vc::sentinel_path(home.path());
  std::filesystem::create_directories(home / temporary_name / "inside");
  EXPECT_THROW(replace_file_atomically(target, "new content"), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::exists(home / temporary_name / "inside"));
}

}  // namespace
}  // namespace vyr
