#include "perch_fixtures.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "home_paths.hpp"
#include "sandbox.hpp"

namespace {

namespace fs = std::filesystem;

// The live-perch case checks that the psyche sibling is left alone; without the sibling it would
// pass having checked nothing, and the suite cannot see that by itself.
TEST(make_live_perch, makes_the_live_perch_and_its_psyche_sibling) {
  const vc::Sandbox sandbox;
  vc::make_live_perch(sandbox.root(), "test-live");
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(sandbox.root() / vc::perch_directory_name)) {
    names.insert(entry.path().filename().native());
  }
  EXPECT_EQ(names, (std::set<std::string>{"test-live", "test-live-psyche"}));
}

}  // namespace
