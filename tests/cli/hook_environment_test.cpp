// The hook through the built executable with the environment a host may give it: QMX_HOME unset
// or empty (the home is then $HOME/.qmx) and the plugin root unset or empty (no changelog is
// read). Each still writes its notice and records the version, and never crashes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "perch_fixtures.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "sentinel_reader.hpp"
#include "spool_probes.hpp"
#include "standard_home.hpp"
#include "tool_commands.hpp"

namespace {

namespace fs = std::filesystem;

// Runs the rest of a scope in `directory`, and returns to where it was however the scope ends:
// the test process must not stay in a sandbox that is then removed.
class working_directory_for_scope {
 public:
  explicit working_directory_for_scope(const fs::path& directory) : previous_(fs::current_path()) {
    fs::current_path(directory);
  }
  working_directory_for_scope(const working_directory_for_scope&) = delete;
  working_directory_for_scope& operator=(const working_directory_for_scope&) = delete;
  ~working_directory_for_scope() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
  }

 private:
  fs::path previous_;
};

enum class setting { unset, empty, sandbox };

struct environment_row {
  std::string label;
  setting qmx_home;
  setting plugin_root;
  const char* home_under_sandbox;  // where the hook must keep its files
  const char* step_count;          // 5 with the changelog read, 1 without
};

void apply(vc::process_command& command, const char* name, setting value, const fs::path& dir) {
  if (value == setting::unset) command.env_remove(name);
  if (value == setting::empty) command.env(name, "");
  if (value == setting::sandbox) command.env(name, dir.native());
}

void PrintTo(const environment_row& row, std::ostream* out) {
  *out << row.label;
}

const environment_row environment_rows[] = {
    {"QMX_HOME_unset", setting::unset, setting::sandbox, ".qmx", "5"},
    {"QMX_HOME_empty", setting::empty, setting::sandbox, ".qmx", "5"},
    {"plugin_root_unset", setting::sandbox, setting::unset, "", "1"},
    {"plugin_root_empty", setting::sandbox, setting::empty, "", "1"},
    {"both_unset", setting::unset, setting::unset, ".qmx", "1"},
};

class hook_environment : public ::testing::TestWithParam<environment_row> {};

TEST_P(hook_environment, without_qmx_home_or_plugin_root_the_hook_still_emits_and_records) {
  const environment_row& row = GetParam();
  const vc::Sandbox sandbox;
  const fs::path home = sandbox.root() / row.home_under_sandbox;
  fs::create_directories(home);
  vc::write_standard_home(home, "1.10.5");
  // HOME is the sandbox, so the fallback home is the sandbox's .qmx.
  vc::process_command command =
      vc::hook_idle_command(home, "1.10.10").stdin_payload(R"({"session_id":"test-session"})");
  command.env("HOME", sandbox.root().native());
  apply(command, "QMX_HOME", row.qmx_home, home);
  apply(command, "CLAUDE_PLUGIN_ROOT", row.plugin_root, home);

  // Run from the home, which holds a changelog: an empty plugin root taken as a path would
  // find it relative to the working directory.
  const vc::RunOutput output = [&] {
    const working_directory_for_scope in_home(home);
    return vc::run(command);
  }();

  EXPECT_EQ(output.status.text(), "exit status: 0") << output.stderr_bytes;
  EXPECT_EQ(output.stdout_bytes, "");
  EXPECT_EQ(output.stderr_bytes, "");
  const std::string body = vc::latest_version_change_body(home, "test-vyr")
                               .value_or("(no notice in " + home.string() + ")");
  EXPECT_NE(body.find("<step_count>" + std::string(row.step_count) + "</step_count>"),
            std::string::npos)
      << body;
  const std::string sentinel = vc::sentinel_bytes(home).value_or("(no sentinel)");
  EXPECT_NE(sentinel.find("\"1.10.10\""), std::string::npos) << sentinel;
}

INSTANTIATE_TEST_SUITE_P(hosts, hook_environment, ::testing::ValuesIn(environment_rows),
                         ::testing::PrintToStringParamName());

}  // namespace
