// One size bound on both sides: version-remind records no version whose sentinel the hook could
// not read back, and the longest it records still gives its notice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "hook_home.hpp"
#include "perch_fixtures.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "spool_probes.hpp"
#include "tool_commands.hpp"

namespace robustness {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t sentinel_limit = 64 * 1024;
// What a sentinel vyr writes holds besides its version: the JSON around it and a 32-digit id.
constexpr std::size_t sentinel_overhead =
    std::string_view(R"({"version":"","write_id":"0123456789abcdef0123456789abcdef"})").size();

// A pre-release of 1.10.9 whose sentinel is exactly `size` bytes.
std::string version_for_sentinel_of(std::size_t size) {
  const std::string prefix = "1.10.9-";
  return prefix + std::string(size - sentinel_overhead - prefix.size(), 'a');
}

TEST(version_bound, remind_refuses_what_the_hook_could_not_read_and_records_the_longest_it_can) {
  const vc::Sandbox sandbox;
  const fs::path& root = sandbox.root();
  vc::write_changelog(root);
  vc::make_perch(root, standard_perch);

  const vc::RunOutput refused =
      vc::run(vc::version_remind_command(root, version_for_sentinel_of(sentinel_limit + 1)));
  EXPECT_EQ(refused.status.code, 1) << refused.status.text();
  EXPECT_NE(refused.stderr_bytes.find("too long for the 64 KiB a sentinel may hold"),
            std::string::npos)
      << refused.stderr_bytes.substr(0, 300);
  EXPECT_FALSE(fs::exists(root / vc::sentinel_file_name)) << "nothing may be written";

  const std::string longest = version_for_sentinel_of(sentinel_limit);
  const vc::RunOutput recorded = vc::run(vc::version_remind_command(root, longest));
  ASSERT_TRUE(recorded.status.success()) << recorded.stderr_bytes.substr(0, 300);
  EXPECT_EQ(fs::file_size(root / vc::sentinel_file_name), sentinel_limit);

  const vc::RunOutput hook = vc::run(
      vc::hook_idle_command(root, tool_version).stdin_payload(std::string(standard_payload)));
  EXPECT_TRUE(hook.status.success()) << hook.status.text();
  EXPECT_EQ(hook.stderr_bytes, "") << "the hook must read the sentinel back";
  EXPECT_EQ(vc::count_version_change_rows(root, standard_perch), 1)
      << "the change from the longest recorded version must be noticed";
  const std::string body =
      vc::latest_version_change_body(root, standard_perch).value_or("(no notice)");
  EXPECT_NE(body.find("<old>" + longest + "</old>"), std::string::npos) << body.substr(0, 300);
}

}  // namespace
}  // namespace robustness
