#include "atomic_file.hpp"

#include <gtest/gtest.h>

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
  std::string_view name;
  bool temporary;
};

TEST(temporary_file_name, matches_only_the_dot_name_dot_and_six_mkstemp_characters) {
  const std::filesystem::path target = "/home/u/.qmx/last-seen-version.json";
  const std::vector<name_case> cases = {
      {".last-seen-version.json.aB3xY9", true},
      {".last-seen-version.json.000000", true},
      {".last-seen-version.json.aB3xY", false},    // five characters
      {".last-seen-version.json.aB3xY9z", false},  // seven characters
      {".last-seen-version.json.aB3-Y9", false},   // not a mkstemp character
      {".last-seen-version.json.aB3.Y9", false},
      {"last-seen-version.json.aB3xY9", false},  // no leading dot
      {".last-seen-version.jsonXaB3xY9", false},
      {".other-file.json.aB3xY9", false},
      {"last-seen-version.json", false},
      {"last-seen-version.json.lock", false},
      {".last-seen-version.json.", false},
  };
  for (const name_case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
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

TEST_F(temporary_file_cleanup, removes_leftover_regular_files_and_nothing_else) {
  vc::write_file(target_, R"({"version":"1.10.9"})");
  vc::write_file(home_ / ".last-seen-version.json.Ab12Cd", R"({"vers)");
  vc::write_file(home_ / ".last-seen-version.json.000000", "");
  vc::write_file(home_ / ".last-seen-version.json.keep", "wrong length");
  vc::write_file(home_ / ".other.json.Ab12Cd", "another file's leftover");
  vc::write_file(home_ / "last-seen-version.json.lock", "");
  std::filesystem::create_directories(home_ / ".last-seen-version.json.DIR123" / "inside");
  std::filesystem::create_symlink(target_, home_ / ".last-seen-version.json.Lnk123");

  remove_temporary_files(target_);

  EXPECT_EQ(entries(), (std::vector<std::string>{
                           ".last-seen-version.json.DIR123", ".last-seen-version.json.Lnk123",
                           ".last-seen-version.json.keep", ".other.json.Ab12Cd",
                           "last-seen-version.json", "last-seen-version.json.lock"}));
  EXPECT_EQ(vc::read_file(target_), R"({"version":"1.10.9"})");
}

}  // namespace
}  // namespace vyr
