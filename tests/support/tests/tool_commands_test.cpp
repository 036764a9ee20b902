/*
 * Checks how the tool is located and what a child process receives from the two vyr commands. Some
 * tests only inspect the process_command or the failure text. The others run child_probe in place
 * of the tool and parse the arguments and variables it reports. The environment is the shared
 * state: fixtures set VYR_BIN, VYR_RUNNER and the suite's variables first, and a test then
 * overrides them with its own scoped_env or EnvGuard before it builds the command, because lookup
 * reads them at that moment.
 */
#include "tool_commands.hpp"

#include <gtest/gtest.h>

#include "case_failure_of.hpp"
#include "env_guard.hpp"
#include "probe_output.hpp"
#include "sandbox.hpp"
#include "scoped_env.hpp"
#include "text_view.hpp"
#include "tool_locate.hpp"

namespace {

namespace fs = std::filesystem;
using vc::scoped_env;
using vc::testing::child_probe_path;
using vc::testing::failure_of;
using vc::testing::parse_probe_report;
using maybe_text = std::optional<std::string>;

// child_probe stands in for the tool, with no runner unless a test sets one.
class tool_commands : public ::testing::Test {
 protected:
  scoped_env bin{"VYR_BIN", child_probe_path};
  scoped_env runner{"VYR_RUNNER", std::nullopt};
  vc::Sandbox sandbox;
  // A reference into sandbox, so it has to be declared after it.
  const fs::path& root = sandbox.root();
};

TEST_F(tool_commands, locate_uses_vyr_bin) {
  const vc::process_command command = vc::locate_tool();
  EXPECT_EQ(command.program, child_probe_path);
  EXPECT_TRUE(command.args.empty());
  EXPECT_TRUE(command.env_changes.empty());
  EXPECT_FALSE(command.payload.has_value());
}

TEST_F(tool_commands, locate_makes_a_relative_vyr_bin_absolute) {
  fs::path relative = fs::relative(child_probe_path);
  // A name without a slash would be looked up on PATH instead.
  if (!relative.has_parent_path()) relative = "." / relative;
  ASSERT_FALSE(relative.is_absolute());
  const scoped_env relative_bin("VYR_BIN", relative.native());
  const fs::path program = vc::locate_tool().program;
  EXPECT_TRUE(program.is_absolute()) << program;
  // The lookup makes the path absolute without resolving "..", so the spelling can differ from
  // child_probe_path. The files are compared instead of the strings.
  EXPECT_TRUE(fs::equivalent(program, child_probe_path)) << program;
}

TEST_F(tool_commands, locate_finds_the_tool_next_to_the_suite_without_vyr_bin) {
  const scoped_env no_bin("VYR_BIN", std::nullopt);
  // sandbox_child is built beside this test executable, and the built path names another tool.
  EXPECT_EQ(vc::locate_tool("sandbox_child").program, SANDBOX_CHILD_PATH);
  // The name differs from the built path's file name, so the directory of the suite is the only
  // candidate left and the message lists a single path.
  const std::string beside = (fs::path(SANDBOX_CHILD_PATH).parent_path() / "no-such-tool").native();
  EXPECT_EQ(failure_of([] { vc::locate_tool("no-such-tool"); }),
            "vyr binary must be built: no \"no-such-tool\" executable at \"" + beside +
                "\" (set VYR_BIN to use another build)");
}

// Both command builders locate the tool before they do anything else, so they fail with the same
// text as locate_tool, and the "/sandbox" root is never used. The missing path contains a slash,
// which is why the message does not mention PATH.
TEST_F(tool_commands, missing_executable_fails_with_the_lookup_error) {
  const std::string missing = (root / "missing-vyr").native();
  const scoped_env missing_bin("VYR_BIN", missing);
  const std::string expected =
      "vyr binary must be built: VYR_BIN names \"" + missing + "\", which is not a file";
  EXPECT_EQ(failure_of([] { vc::locate_tool(); }), expected);
  EXPECT_EQ(failure_of([] { vc::hook_idle_command("/sandbox", "1.10.10"); }), expected);
  EXPECT_EQ(failure_of([] { vc::version_remind_command("/sandbox", "1.10.9"); }), expected);
}

struct runner_words_row {
  std::string label;
  std::string runner;
  std::vector<std::string> words;
};

void PrintTo(const runner_words_row& row, std::ostream* out) {
  *out << row.label;
}

const runner_words_row runner_words_rows[] = {
    {"runs_of_spaces",
     "  valgrind  -q   --error-exitcode=99 ",
     {"valgrind", "-q", "--error-exitcode=99"}},
    {"double_and_single_quotes", R"(env FOO="a b" BAR='c  d')", {"env", "FOO=a b", "BAR=c  d"}},
    {"backslash_escape", R"(env X=a\ b)", {"env", "X=a b"}},
    {"only_spaces", "   ", {}},
};

// The base is already a googletest fixture, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second ::testing::Test base.
class runner_words : public tool_commands,
                     public ::testing::WithParamInterface<runner_words_row> {};

TEST_P(runner_words, are_split_with_the_shells_quoting) {
  const runner_words_row& row = GetParam();
  const scoped_env wrapped("VYR_RUNNER", row.runner);
  const vc::process_command command = vc::locate_tool();
  EXPECT_EQ(command.wrapper, row.words);
  EXPECT_EQ(command.program, child_probe_path);
  EXPECT_TRUE(command.args.empty());
}

INSTANTIATE_TEST_SUITE_P(runners, runner_words, ::testing::ValuesIn(runner_words_rows),
                         ::testing::PrintToStringParamName());

struct refused_runner_row {
  std::string label;
  std::string runner;
  std::string reason;
};

void PrintTo(const refused_runner_row& row, std::ostream* out) {
  *out << row.label;
}

// Each row reaches a different wordexp outcome or spelling of it. Command substitution is refused
// because the split runs with WRDE_NOCMD, so the touch and id commands are not executed. An
// unquoted ; is refused as a bad character, and the open quote as a syntax error.
const refused_runner_row refused_runner_rows[] = {
    {"dollar_substitution", "env X=$(touch /tmp/vyr-runner-ran)",
     "command substitution is not allowed"},
    {"backquote_substitution", "env X=`id`", "command substitution is not allowed"},
    {"command_separator", "valgrind; rm -rf /",
     "a character such as | & ; < > ( ) { } or a line break must be quoted"},
    {"unbalanced_quote", "env X=\"open", "unbalanced quotes or another shell syntax error"},
};

class runner_refused : public tool_commands,
                       public ::testing::WithParamInterface<refused_runner_row> {};

TEST_P(runner_refused, when_it_needs_a_shell_to_run) {
  const refused_runner_row& row = GetParam();
  const scoped_env wrapped("VYR_RUNNER", row.runner);
  // The runner appears in its quoted form, so the open quote in the last row is expected as \" in
  // the message.
  EXPECT_EQ(failure_of([] { vc::locate_tool(); }),
            "vyr binary must be built: VYR_RUNNER " + vc::quoted(row.runner) +
                " cannot be split into words: " + row.reason);
}

INSTANTIATE_TEST_SUITE_P(runners, runner_refused, ::testing::ValuesIn(refused_runner_rows),
                         ::testing::PrintToStringParamName());

TEST_F(tool_commands, vyr_bin_without_a_slash_is_looked_up_on_path) {
  const fs::path probe_dir = fs::path(child_probe_path).parent_path();
  // The first directory holds no child_probe, so the search has to move on to the second entry to
  // succeed.
  const scoped_env path("PATH", (root / "empty").native() + ":" + probe_dir.native() + ":/usr/bin");
  const scoped_env bare_bin("VYR_BIN", "child_probe");
  EXPECT_EQ(vc::locate_tool().program, child_probe_path);

  // Declared after bare_bin, so this value is the one in force for the second lookup.
  const scoped_env unknown_bin("VYR_BIN", "no-such-vyr");
  EXPECT_EQ(failure_of([] { vc::locate_tool(); }),
            "vyr binary must be built: VYR_BIN names \"no-such-vyr\", which is not a file and not "
            "a program on PATH");
}

TEST_F(tool_commands, runner_starts_before_the_tool_arguments) {
  // The runner's text is split like shell words, so this needs a probe path without spaces or
  // shell characters.
  const scoped_env wrapped("VYR_RUNNER", std::string(child_probe_path) + " report");
  const auto output = vc::run(vc::hook_idle_command(root, "1.10.10"));
  // Here the probe plays the runner and reports its own arguments: the rest of the runner's words,
  // then the tool's path, then the tool's arguments.
  EXPECT_EQ(parse_probe_report(output.stdout_bytes).args,
            (std::vector<std::string>{"report", child_probe_path, "hook-idle"}));
}

// The suite's own environment during a case: the guard, plus VYR_ variables from outside.
class tool_runs_in_a_case : public tool_commands {
 protected:
  // Each value is recognisable as the suite's, so a report shows whether a variable was inherited,
  // replaced or removed. As fixture members they are set before a test creates its EnvGuard, which
  // can then replace HOME.
  scoped_env echo{"VYR_ECHO_COMMUNE", "suite-echo"};
  scoped_env session{"VYR_SESSION_ID", "suite-session"};
  scoped_env handoff{"VYR_HANDOFF_CHILD", "suite-handoff"};
  scoped_env resume{"VYR_SKIP_RESUME", "suite-resume"};
  scoped_env home{"HOME", "/suite/home"};
};

TEST_F(tool_runs_in_a_case, hook_run_sees_the_sandbox_and_none_of_the_vyr_variables) {
  const auto guard = vc::EnvGuard::set(root, root, "1.10.10");
  const auto output = vc::run(vc::hook_idle_command(root, "1.10.10"));
  const auto report = parse_probe_report(output.stdout_bytes);
  EXPECT_EQ(report.args, std::vector<std::string>{"hook-idle"});
  for (const char* name : {"QMX_HOME", "CLAUDE_PLUGIN_ROOT", "HOME", "USERPROFILE"}) {
    EXPECT_EQ(report.variable(name), root.native()) << name;
  }
  EXPECT_EQ(report.variable("QMX_OVERRIDE_PKG_VERSION"), "1.10.10");
  EXPECT_EQ(report.variable("QMX_TRAMPOLINE_GUARD"), "1");
  for (const char* name :
       {"VYR_ECHO_COMMUNE", "VYR_SESSION_ID", "VYR_HANDOFF_CHILD", "VYR_SKIP_RESUME"}) {
    EXPECT_EQ(report.variable(name), std::nullopt) << name;
  }
}

TEST_F(tool_runs_in_a_case, variable_added_back_after_the_hook_command_reaches_the_tool) {
  const auto guard = vc::EnvGuard::set(root, root, "1.10.10");
  auto command = vc::hook_idle_command(root, "1.10.10");
  // A variable set after the builder's env_remove wins over the removal. VYR_SESSION_ID is not
  // added back, so it stays absent although the payload carries a session_id.
  command.env("VYR_ECHO_COMMUNE", "1").stdin_payload("{\"session_id\":\"test-session\"}");
  const auto report = parse_probe_report(vc::run(command).stdout_bytes);
  EXPECT_EQ(report.variable("VYR_ECHO_COMMUNE"), "1");
  EXPECT_EQ(report.variable("VYR_SESSION_ID"), std::nullopt);
}

// override_version is both the guard's input and the value the child must report, with nullopt
// meaning that the variable is absent.
struct remind_run_row {
  std::string label;
  maybe_text version_argument;
  maybe_text override_version;
  std::vector<std::string> args;
};

void PrintTo(const remind_run_row& row, std::ostream* out) {
  *out << row.label;
}

class remind_run_in_a_case : public tool_runs_in_a_case,
                             public ::testing::WithParamInterface<remind_run_row> {};

TEST_P(remind_run_in_a_case, inherits_the_vyr_variables_and_the_guarded_ones) {
  const auto& [label, version_argument, override_version, args] = GetParam();
  const auto guard = vc::EnvGuard::set(root, root, override_version);
  const auto command = vc::version_remind_command(root, version_argument);
  EXPECT_FALSE(command.payload.has_value());
  const auto report = parse_probe_report(vc::run(command).stdout_bytes);
  EXPECT_EQ(report.args, args);
  // The command itself sets the first three. CLAUDE_PLUGIN_ROOT is not among its changes, so the
  // child can only have it from the guarded environment.
  for (const char* variable : {"QMX_HOME", "HOME", "USERPROFILE", "CLAUDE_PLUGIN_ROOT"}) {
    EXPECT_EQ(report.variable(variable), root.native()) << variable;
  }
  EXPECT_EQ(report.variable("QMX_TRAMPOLINE_GUARD"), "1");
  EXPECT_EQ(report.variable("QMX_OVERRIDE_PKG_VERSION"), override_version);
  // These two reach the child because version_remind_command, unlike hook_idle_command, removes no
  // VYR_ variable.
  EXPECT_EQ(report.variable("VYR_SESSION_ID"), "suite-session");
  EXPECT_EQ(report.variable("VYR_ECHO_COMMUNE"), "suite-echo");
}

// The rollback row uses 1.10.9 as the argument and 1.10.10 as the override, so swapping the two
// would fail. The other row leaves out both, and the argument list must then end after the command
// name.
INSTANTIATE_TEST_SUITE_P(
    arguments, remind_run_in_a_case,
    ::testing::Values(remind_run_row{"rollback", "1.10.9", "1.10.10", {"version-remind", "1.10.9"}},
                      remind_run_row{
                          "missing_argument", std::nullopt, std::nullopt, {"version-remind"}}),
    ::testing::PrintToStringParamName());

}  // namespace
