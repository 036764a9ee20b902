/*
 * Calls run_cli in-process and checks its exit code and the exact text it puts on standard output
 * and standard error. A helper turns a list of arguments into one call with string streams, and
 * the tests compare the three captured results. Help and version succeed with nothing on standard
 * error, while a bad command line gives usage_exit_code with nothing on standard output. Bad
 * arguments to hook-idle are the exception: they still exit 0, with one line on standard error.
 */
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

// The list is taken by value so that the program name can go in front as argv[0], where
// args.size() counts it as argc would. No null pointer ends the array, so the count is its only
// bound.
cli_result run(std::vector<const char*> args) {
  args.insert(args.begin(), "vyr");
  std::ostringstream out;
  std::ostringstream err;
  const int exit_code = run_cli(static_cast<int>(args.size()), args.data(), out, err);
  return {exit_code, out.str(), err.str()};
}

TEST(cli, prints_help_with_every_subcommand_and_its_arguments_on_stdout_and_succeeds) {
  const cli_result help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char* expected :
       {"\n  hook-idle ", "\n  status [--session ID] [--json]", "\n  version-remind VERSION ",
        "\nstatus arguments:\n", "\n  --session ID ", "\n  --json ",
        "\nversion-remind arguments:\n"}) {
    EXPECT_NE(help.out.find(expected), std::string::npos) << "help names " << expected << ":\n"
                                                          << help.out;
  }
  EXPECT_EQ(help.err, "");
}

TEST(cli, prints_the_program_name_and_stamped_version_and_succeeds) {
  const cli_result version = run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "vyr " + std::string(stamped_version()) + "\n");
  EXPECT_EQ(version.err, "");
}

struct usage_case {
  std::vector<const char*> args;
  std::string err;  // the whole of standard error: what was wrong, then where to look
};

TEST(cli, answers_a_bad_command_line_with_one_line_and_a_hint_on_stderr_and_exit_2) {
  const std::string top_hint = "Run 'vyr --help' for usage.\n";
  const std::string remind_hint = "Run 'vyr version-remind --help' for usage.\n";
  const std::string status_hint = "Run 'vyr status --help' for usage.\n";
  // Two rows pin which mistake is reported: "bogus --bogus" names the subcommand, and
  // "version-remind --bogus 1.0.0" names the option although a VERSION follows it.
  const std::vector<usage_case> cases = {
      {{}, "vyr: a subcommand is required: hook-idle, status or version-remind\n" + top_hint},
      {{"bogus"}, "vyr: unknown subcommand 'bogus'\n" + top_hint},
      {{"bogus", "--bogus"}, "vyr: unknown subcommand 'bogus'\n" + top_hint},
      {{"--bogus"}, "vyr: unknown option '--bogus'\n" + top_hint},
      {{"-V"}, "vyr: unknown option '-V'\n" + top_hint},
      {{"version-remind"}, "vyr: version-remind: VERSION is required\n" + remind_hint},
      {{"version-remind", "1.0.0", "2.0.0"},
       "vyr: version-remind: unexpected argument '2.0.0'\n" + remind_hint},
      {{"version-remind", "--bogus", "1.0.0"},
       "vyr: version-remind: unknown option '--bogus'\n" + remind_hint},
      {{"status", "--bogus"}, "vyr: status: unknown option '--bogus'\n" + status_hint},
      {{"status", "extra"}, "vyr: status: unexpected argument 'extra'\n" + status_hint},
      {{"status", "--session"}, "vyr: status: --session: 1 required ID missing\n" + status_hint},
  };
  for (const usage_case& c : cases) {
    std::string command_line = "vyr";
    for (const char* arg : c.args) command_line += std::string(" ") + arg;
    SCOPED_TRACE(command_line);
    const cli_result result = run(c.args);
    EXPECT_EQ(result.exit_code, usage_exit_code);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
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
    // The first newline must be the last character. On empty text both sides would be npos and
    // agree, so the prefix check above is what rules that out.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  }
}

}  // namespace
}  // namespace vyr
