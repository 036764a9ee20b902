/*
 * Opens each kind of file a path can name through open_home_file and checks whether it is opened,
 * reported absent or refused with a text that names the kind. Every kind is crossed with every
 * open mode. The test reduces the outcome to a short text, so one comparison covers them all.
 */
#include "home_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "file_io.hpp"
#include "temp_dir.hpp"

namespace vyr {
namespace {

struct kind_case {
  const char* name;
  std::function<void(const std::filesystem::path&)> make;  // makes the file at the path
  // Written for the reading mode; the test turns "absent" into "open" when the mode creates the
  // file.
  const char* opens;  // "open", "absent" or what the refusal says
  bool needs_root = false;
};

void PrintTo(const kind_case& c, std::ostream* out) {
  *out << c.name;
}

// How the file is opened: for reading, or read-write and created as the lock is.
struct open_mode {
  const char* name;
  int flags;
};

void PrintTo(const open_mode& mode, std::ostream* out) {
  *out << mode.name;
}

class home_file_kind : public ::testing::TestWithParam<std::tuple<kind_case, open_mode>> {};

// The one way into the home takes a regular file and refuses everything else at once, for
// reading and for the lock's read-write creation alike.
TEST_P(home_file_kind, opens_only_a_regular_file_and_refuses_every_other_kind_without_blocking) {
  const auto& [c, mode] = GetParam();
  // Making a device node takes privilege, so without root the row is reported as skipped instead
  // of failing.
  if (c.needs_root && ::geteuid() != 0) {
    GTEST_SKIP() << "the " << c.name << " row needs root to make its file; it did not run";
  }
  const vc::temp_dir dir{"vyr-unit", "a scratch directory"};
  const std::filesystem::path path = dir / "file";
  // A failed ASSERT inside the row's function returns only from that function; this wrapper ends
  // the test too, before it opens a file that was not made.
  ASSERT_NO_FATAL_FAILURE(c.make(path));
  // Opening a FIFO that has no writer for reading normally waits, so a lost guard would show here
  // as a hang, not as a wrong result.
  const home_file file = open_home_file(AT_FDCWD, path.c_str(), mode.flags);
  std::string got;
  if (file.is_open()) {
    got = "open";
  } else if (file.absent) {
    got = "absent";
  } else if (file.refused()) {
    // The refusal starts with the path and a space; cutting both leaves a text such as "is a FIFO,
    // not a regular file", which is the same for any scratch directory.
    got = refusal_of(path, file.info.st_mode).substr(path.string().size() + 1);
  } else {
    got = "error " + std::to_string(file.error);
  }
  const std::string expected =
      mode.flags != O_RDONLY && std::string(c.opens) == "absent" ? "open" : c.opens;
  EXPECT_EQ(got, expected);
}

const std::vector<kind_case> kind_cases = {
    {"regular_file", [](const auto& path) { vc::write_file(path, "x"); }, "open"},
    {"nothing", [](const auto&) {}, "absent"},
    {"symbolic_link_to_a_regular_file",
     [](const auto& path) {
       // The target exists and is regular, so only the link itself can be the reason for the
       // refusal.
       vc::write_file(path.string() + ".target", "x");
       std::filesystem::create_symlink(path.string() + ".target", path);
     },
     "is a symbolic link, which vyr does not follow"},
    {"fifo", [](const auto& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
     "is a FIFO, not a regular file"},
    {"directory", [](const auto& path) { std::filesystem::create_directory(path); },
     "is a directory, not a regular file"},
    {"character_device",
     [](const auto& path) { ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0); },
     "is a character device, not a regular file", true},
};

INSTANTIATE_TEST_SUITE_P(
    home_file, home_file_kind,
    ::testing::Combine(::testing::ValuesIn(kind_cases),
                       ::testing::Values(open_mode{"reading", O_RDONLY},
                                         open_mode{"creating", O_RDWR | O_CREAT})),
    [](const ::testing::TestParamInfo<home_file_kind::ParamType>& info) {
      // Joins kind and mode, as in "fifo_creating", since the kind alone would name two tests
      // alike.
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace vyr
