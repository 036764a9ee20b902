#include "file_lock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "scratch_dir.hpp"
#include "unique_fd.hpp"

namespace vyr {
namespace {

// Whether another open file description could take the lock right now.
bool lock_is_free(const std::filesystem::path& path) {
  const unique_fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd) throw std::system_error(errno, std::generic_category(), "open " + path.string());
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK) throw std::system_error(errno, std::generic_category(), "flock");
  return false;
}

TEST(exclusive_file_lock, creates_a_private_lock_file_and_holds_it_until_released) {
  const testing::scratch_dir home;
  const std::filesystem::path path = home / "last-seen-version.json.lock";
  {
    const exclusive_file_lock lock(path);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(lock_is_free(path));
  }
  EXPECT_TRUE(lock_is_free(path));
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(exclusive_file_lock, reports_a_lock_file_it_cannot_open) {
  const testing::scratch_dir home;
  EXPECT_THROW(exclusive_file_lock(home / "missing-directory" / "x.lock"), std::system_error);
}

}  // namespace
}  // namespace vyr
