#include "atomic_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "file_io.hpp"
#include "temp_dir.hpp"

namespace vyr {
namespace {

struct name_case {
  std::string name;
  bool temporary;
};

TEST(temporary_file_name, matches_only_the_dot_name_vyr_tmp_and_a_random_id) {
  const std::filesystem::path target = "/home/u/.qmx/last-seen-version.json";
  const std::string id = "0123456789abcdef0123456789abcdef";
  const std::vector<name_case> cases = {
      {".last-seen-version.json.vyr-tmp-" + id, true},
      {".last-seen-version.json.2025q4", false},  // a name a person picks
      {".last-seen-version.json.aB3xY9", false},  // six characters, as mkstemp once chose
      {".last-seen-version.json.vyr-tmp-" + id.substr(1), false},  // one digit short
      {".last-seen-version.json.vyr-tmp-" + id + "0", false},
      {".last-seen-version.json.vyr-tmp-0123456789ABCDEF0123456789abcdef", false},  // upper case
      {".last-seen-version.json.vyr-prepared-" + id, false},
      {"last-seen-version.json.vyr-tmp-" + id, false},  // no leading dot
      {".other-file.json.vyr-tmp-" + id, false},
      {"last-seen-version.json", false},
      {"last-seen-version.json.lock", false},
  };
  for (const name_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_temporary_file_name(c.name, target), c.temporary);
  }
}

class temporary_file_cleanup : public ::testing::Test {
 protected:
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  vc::temp_dir home_{"vyr-unit", "a scratch directory"};
  std::filesystem::path target_ = home_ / "last-seen-version.json";
};

TEST_F(temporary_file_cleanup, removes_its_own_leftover_regular_files_and_nothing_else) {
  const std::string leftover = ".last-seen-version.json.vyr-tmp-0123456789abcdef0123456789abcdef";
  const std::string id = "fedcba9876543210fedcba9876543210";
  vc::write_file(target_, R"({"version":"1.10.9"})");
  vc::write_file(home_ / leftover, R"({"vers)");
  vc::write_file(home_ / ".last-seen-version.json.2025q4", "notes");
  vc::write_file(home_ / ".last-seen-version.json.Ab12Cd", "an older vyr's, or a person's");
  vc::write_file(home_ / (".other.json.vyr-tmp-" + id), "another file's leftover");
  vc::write_file(home_ / "last-seen-version.json.lock", "");
  std::filesystem::create_directories(home_ / (".last-seen-version.json.vyr-tmp-1" + id.substr(1)) /
                                      "inside");
  std::filesystem::create_symlink(target_,
                                  home_ / (".last-seen-version.json.vyr-tmp-2" + id.substr(1)));

  remove_temporary_files(target_);

  EXPECT_EQ(entries(),
            (std::vector<std::string>{
                ".last-seen-version.json.2025q4", ".last-seen-version.json.Ab12Cd",
                ".last-seen-version.json.vyr-tmp-1" + id.substr(1),
                ".last-seen-version.json.vyr-tmp-2" + id.substr(1), ".other.json.vyr-tmp-" + id,
                "last-seen-version.json", "last-seen-version.json.lock"}));
  EXPECT_EQ(vc::read_file(target_), R"({"version":"1.10.9"})");
}

TEST_F(temporary_file_cleanup, leaves_a_temporary_of_another_user_alone) {
  const std::filesystem::path foreign =
      home_ / ".last-seen-version.json.vyr-tmp-0123456789abcdef0123456789abcdef";
  vc::write_file(foreign, "another user's");
  if (::lchown(foreign.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0) {
    GTEST_SKIP() << "cannot give a file to another user here (not root)";
  }
  remove_temporary_files(target_);
  EXPECT_TRUE(std::filesystem::exists(foreign)) << "only this user's leftovers are vyr's own";
}

TEST(replace_file_atomically, writes_the_new_content_whole) {
  const vc::temp_dir home{"vyr-unit", "a scratch directory"};
  const std::filesystem::path target = home / "last-seen-version.json";
  replace_file_atomically(target, "new content");
  EXPECT_EQ(vc::read_file(target), "new content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path()),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file may stay behind";
}

}  // namespace
}  // namespace vyr
