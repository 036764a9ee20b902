/*
 * Writes and reads real files in a temp_dir that each test owns, covering replacement, a failing
 * write and a missing file.
 */
#include "file_io.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

TEST(file_io, write_creates_missing_parents_and_replaces_longer_content) {
  const vc::temp_dir dir("file-io", "a scratch directory");
  const fs::path file = dir / "a" / "b" / "file";
  vc::write_file(file, "a longer first content");
  // Without truncation, the shorter text would read back as "shortger first content".
  vc::write_file(file, "short");
  EXPECT_EQ(vc::read_file(file), "short");
}

TEST(file_io, write_failure_names_the_path_and_the_error) {
  const vc::temp_dir dir("file-io", "a scratch directory");
  vc::write_file(dir / "plain", "");
  // Here "plain" is a regular file used as a parent directory, so the system refuses with ENOTDIR
  // whatever the user's permissions.
  const fs::path below_a_file = dir / "plain" / "file";
  try {
    vc::write_file(below_a_file, "x");
    FAIL() << "wrote " << below_a_file;
  } catch (const std::system_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot write " + below_a_file.native() + ": Not a directory");
    EXPECT_EQ(error.code(), std::errc::not_a_directory);
  }
}

TEST(file_io, read_of_a_missing_file_is_absent) {
  const vc::temp_dir dir("file-io", "a scratch directory");
  EXPECT_EQ(vc::read_file(dir / "missing"), std::nullopt);
}

}  // namespace
