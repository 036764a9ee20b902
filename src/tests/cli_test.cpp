#include "cli.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tool_version.hpp"

namespace vyr {
namespace {

struct cli_result {
  int exit_code;
  std::string out;
  std::string err;
};

cli_result run(std::vector<const char*> args) {
  args.insert(args.begin(), "vyr");
  std::ostringstream out;
  std::ostringstream err;
  const int exit_code = run_cli(static_cast<int>(args.size()), args.data(), out, err);
  return {exit_code, out.str(), err.str()};
}

TEST(cli, prints_help_on_stdout_and_succeeds) {
  const cli_result help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("hook-idle"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("version-remind"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
}

TEST(cli, prints_the_stamped_version_and_succeeds) {
  const cli_result version = run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, std::string(stamped_version()) + "\n");
  EXPECT_EQ(version.err, "");
}

struct usage_case {
  std::vector<const char*> args;
  std::string usage_names;  // what the usage text printed must be about
};

TEST(cli, answers_a_bad_command_line_with_usage_and_an_error_on_stderr_and_exit_2) {
  const std::vector<usage_case> cases = {
      {{}, "version-remind"},
      {{"frobnicate"}, "version-remind"},
      {{"--bogus"}, "version-remind"},
      {{"version-remind"}, "version-remind"},
      {{"version-remind", "1.0.0", "2.0.0"}, "version-remind"},
  };
  for (const usage_case& c : cases) {
    std::string command_line = "vyr";
    for (const char* arg : c.args) command_line += std::string(" ") + arg;
    SCOPED_TRACE(command_line);
    const cli_result result = run(c.args);
    EXPECT_EQ(result.exit_code, usage_exit_code);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("Usage:"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.usage_names), std::string::npos) << result.err;
    // The error itself is the last line.
    const std::size_t last_line = result.err.rfind('\n', result.err.size() - 2);
    EXPECT_EQ(result.err.compare(last_line + 1, 5, "vyr: "), 0) << result.err;
  }
}

TEST(cli, never_fails_a_hook_run_over_its_command_line) {
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"hook-idle", "extra"}, {"hook-idle", "--bogus"}}) {
    SCOPED_TRACE(args.back());
    const cli_result result = run(args);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("vyr: hook-idle: ", 0), 0u) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  }
}

}  // namespace
}  // namespace vyr
