#include "atomic_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "file_io.hpp"
#include "temp_dir.hpp"

namespace vyr {
namespace {

// The temporary file replace_file_atomically writes for "last-seen-version.json" before it renames
// it over the target.
constexpr const char* temporary_name = ".last-seen-version.json.vyr-tmp";

std::size_t entry_count(const std::filesystem::path& directory) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(directory),
                                                std::filesystem::directory_iterator()));
}

TEST(replace_file_atomically, writes_the_new_content_whole) {
  const vc::temp_dir home{"vyr-unit", "a scratch directory"};
  const std::filesystem::path target = home / "last-seen-version.json";
  replace_file_atomically(target, "new content");
  EXPECT_EQ(vc::read_file(target), "new content");
  EXPECT_EQ(entry_count(home.path()), 1u) << "no temporary file may stay behind";
}

TEST(replace_file_atomically, replaces_the_temporary_file_a_killed_run_left) {
  const vc::temp_dir home{"vyr-unit", "a scratch directory"};
  const std::filesystem::path target = home / "last-seen-version.json";
  vc::write_file(home / temporary_name, R"({"vers)");
  replace_file_atomically(target, "new content");
  EXPECT_EQ(vc::read_file(target), "new content");
  EXPECT_EQ(entry_count(home.path()), 1u);
}

TEST(replace_file_atomically, leaves_a_link_at_the_temporary_path_and_its_target_alone) {
  const vc::temp_dir home{"vyr-unit", "a scratch directory"};
  const std::filesystem::path target = home / "last-seen-version.json";
  const std::filesystem::path elsewhere = home / "elsewhere";
  vc::write_file(elsewhere, "precious");
  std::filesystem::create_symlink(elsewhere, home / temporary_name);
  EXPECT_THROW(replace_file_atomically(target, "new content"), std::system_error);
  EXPECT_EQ(vc::read_file(elsewhere), "precious");
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::is_symlink(home / temporary_name));
}

}  // namespace
}  // namespace vyr
