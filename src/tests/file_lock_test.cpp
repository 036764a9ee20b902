#include "file_lock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "home_paths.hpp"
#include "temp_dir.hpp"
#include "unique_fd.hpp"

namespace vyr {
namespace {

using namespace std::chrono_literals;

// The lock at `path`, taken within `wait`, or absent.
std::optional<exclusive_file_lock> take(const std::filesystem::path& path,
                                        std::chrono::milliseconds wait) {
  return exclusive_file_lock::take(path, std::chrono::steady_clock::now() + wait);
}

unique_fd open_lock_file(const std::filesystem::path& path) {
  unique_fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd) throw std::system_error(errno, std::generic_category(), "open " + path.string());
  return fd;
}

// Whether another open file description could take the lock right now.
bool lock_is_free(const std::filesystem::path& path) {
  const unique_fd fd = open_lock_file(path);
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK) throw std::system_error(errno, std::generic_category(), "flock");
  return false;
}

// Another holder of the lock, as a second process would be: its own open file description.
unique_fd hold_lock(const std::filesystem::path& path) {
  unique_fd fd = open_lock_file(path);
  if (::flock(fd.get(), LOCK_EX) != 0) {
    throw std::system_error(errno, std::generic_category(), "flock");
  }
  return fd;
}

TEST(exclusive_file_lock, creates_a_private_lock_file_and_holds_it_until_released) {
  const vc::temp_dir home{"vyr-unit", "a scratch directory"};
  const std::filesystem::path path = vc::sentinel_lock_path(home.path());
  {
    const std::optional<exclusive_file_lock> lock = take(path, 1s);
    ASSERT_TRUE(lock);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(lock_is_free(path));
  }
  EXPECT_TRUE(lock_is_free(path));
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(exclusive_file_lock, reports_a_lock_file_it_cannot_open) {
  const vc::temp_dir home{"vyr-unit", "a scratch directory"};
  EXPECT_THROW(take(home / "missing-directory" / "x.lock", 1s), std::runtime_error);
}

TEST(exclusive_file_lock, gives_up_after_the_wait_when_the_holder_keeps_the_lock) {
  const vc::temp_dir home{"vyr-unit", "a scratch directory"};
  const std::filesystem::path path = home / "x.lock";
  const unique_fd holder = hold_lock(path);

  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(take(path, 150ms)) << "took a lock that another open file description holds";
  // Giving up early would turn a short wait for a busy writer into a skipped update.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms);
  EXPECT_FALSE(lock_is_free(path));
}

TEST(exclusive_file_lock, takes_the_lock_when_the_holder_lets_go_within_the_wait) {
  const vc::temp_dir home{"vyr-unit", "a scratch directory"};
  const std::filesystem::path path = home / "x.lock";
  std::optional<unique_fd> holder = hold_lock(path);
  std::jthread release([&holder] {
    std::this_thread::sleep_for(100ms);
    holder.reset();
  });

  const std::optional<exclusive_file_lock> lock = take(path, 30s);
  release.join();
  EXPECT_TRUE(lock);
  EXPECT_FALSE(lock_is_free(path));
}

TEST(exclusive_file_lock, refuses_a_link_in_its_own_name_but_follows_linked_directories) {
  const vc::temp_dir home{"vyr-unit", "a scratch directory"};
  const vc::temp_dir elsewhere{"vyr-unit", "a scratch directory"};
  std::filesystem::create_symlink(elsewhere / "planted", home / "dangling.lock");
  EXPECT_THROW(take(home / "dangling.lock", 100ms), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "planted"))
      << "a lock must never create the target of a link";

  std::filesystem::create_directory_symlink(elsewhere.path(), home / "linked-home");
  EXPECT_TRUE(take(home / "linked-home" / "real.lock", 100ms));
  EXPECT_TRUE(std::filesystem::is_regular_file(elsewhere / "real.lock"));
}

// The hook's facts see the same refusal first; this is the lock's own guard, for a FIFO put there
// meanwhile.
TEST(exclusive_file_lock, refuses_a_fifo_in_its_name_at_once) {
  const vc::temp_dir home{"vyr-unit", "a scratch directory"};
  const std::filesystem::path fifo = home / "fifo.lock";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  try {
    static_cast<void>(take(fifo, 100ms));
    ADD_FAILURE() << "a FIFO must not serve as a lock file";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "cannot use the lock file " + fifo.string() + ": " +
                                             fifo.string() + " is a FIFO, not a regular file");
  }
}

// How many of this process's descriptors are open on the file `path` named when it was opened.
int descriptors_on(const std::filesystem::path& path) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && (target == path.string() || target == path.string() + " (deleted)")) ++count;
  }
  return count;
}

TEST(exclusive_file_lock, locks_the_file_at_its_path_when_the_one_it_waited_for_was_replaced) {
  const vc::temp_dir home{"vyr-unit", "a scratch directory"};
  const std::filesystem::path path = vc::sentinel_lock_path(home.path());
  std::optional<unique_fd> first_holder = hold_lock(path);
  std::optional<std::string> outcome;
  std::thread waiter([&] {
    try {
      outcome = take(path, 1500ms) ? "locked" : "timed out";
    } catch (const std::exception& error) {
      outcome = error.what();
    }
  });
  // Once the waiter has the first file open, that file is removed and a new one is locked at the
  // path, as a clean-up and another run would; then the first holder lets go.
  while (descriptors_on(path) < 2) std::this_thread::sleep_for(1ms);
  std::filesystem::remove(path);
  const unique_fd second_holder = hold_lock(path);
  first_holder.reset();
  waiter.join();
  EXPECT_EQ(outcome, "timed out") << "a lock on a file no longer at the path excludes no other run";
}

}  // namespace
}  // namespace vyr
