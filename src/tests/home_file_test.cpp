#include "home_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "file_io.hpp"
#include "temp_dir.hpp"

namespace vyr {
namespace {

struct kind_case {
  const char* name;
  std::function<void(const std::filesystem::path&)> make;  // makes the file at the path
  const char* opens;  // "open", "absent" or what the refusal says
  bool needs_root = false;
};

// The one way into the home takes a regular file and refuses everything else at once, for
// reading and for the lock's read-write creation alike.
TEST(home_file, opens_only_a_regular_file_and_refuses_every_other_kind_without_blocking) {
  const std::vector<kind_case> cases = {
      {"regular file", [](const auto& path) { vc::write_file(path, "x"); }, "open"},
      {"nothing", [](const auto&) {}, "absent"},
      {"symbolic link to a regular file",
       [](const auto& path) {
         vc::write_file(path.string() + ".target", "x");
         std::filesystem::create_symlink(path.string() + ".target", path);
       },
       "is a symbolic link, which vyr does not follow"},
      {"FIFO", [](const auto& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       "is a FIFO, not a regular file"},
      {"directory", [](const auto& path) { std::filesystem::create_directory(path); },
       "is a directory, not a regular file"},
      {"character device",
       [](const auto& path) { ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0); },
       "is a character device, not a regular file", true},
  };
  // The other rows run either way; the device row is then reported as skipped, not passed.
  bool device_skipped = false;
  for (const int flags : {O_RDONLY, O_RDWR | O_CREAT}) {
    for (const kind_case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (flags == O_RDONLY ? ", reading" : ", creating"));
      if (c.needs_root && ::geteuid() != 0) {
        device_skipped = true;
        continue;
      }
      const vc::temp_dir dir{"vyr-unit", "a scratch directory"};
      const std::filesystem::path path = dir / "file";
      c.make(path);
      const home_file file = open_home_file(AT_FDCWD, path.c_str(), flags);
      std::string got;
      if (file.is_open()) {
        got = "open";
      } else if (file.absent) {
        got = "absent";
      } else if (file.refused()) {
        got = refusal_of(path, file.info.st_mode).substr(path.string().size() + 1);
      } else {
        got = "error " + std::to_string(file.error);
      }
      const std::string expected =
          flags != O_RDONLY && std::string(c.opens) == "absent" ? "open" : c.opens;
      EXPECT_EQ(got, expected);
    }
  }
  if (device_skipped) GTEST_SKIP() << "making a device node needs root: the device row did not run";
}

}  // namespace
}  // namespace vyr
