// vyr's command line as a user meets it, through the built executable: the answers to typos and
// `vyr status` on a home it must read but never change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "child_environment.hpp"
#include "child_process.hpp"
#include "fd_io.hpp"
#include "file_io.hpp"
#include "home_paths.hpp"
#include "home_snapshot.hpp"
#include "perch_fixtures.hpp"
#include "permission_override.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "sentinel_reader.hpp"
#include "spool_probes.hpp"
#include "spool_schema.hpp"
#include "sqlite_db.hpp"
#include "standard_home.hpp"
#include "text_view.hpp"
#include "tool_commands.hpp"
#include "tool_locate.hpp"

namespace {

namespace fs = std::filesystem;

// Used as both owner and group when permission_cases hands the sentinel to someone else. It must
// differ from the user the tests run as, which is root (0) wherever that row is not skipped.
constexpr uid_t other_user_id = 65534;

// Streamed into assertions, so that a failed check on one part of a run still shows the exit
// status and both output streams.
std::string report_of(const vc::RunOutput& output) {
  return output.status.text() + "\nstdout: " + output.stdout_bytes +
         "\nstderr: " + output.stderr_bytes;
}

// Appends the arguments one by one to the command locate_tool gives, with no shell in between, so
// an empty string or an escape byte reaches vyr exactly as a row spells it. Whatever else
// locate_tool put in the command, such as a wrapper, is kept; callers add in front of the wrapper
// instead of replacing it.
vc::process_command vyr(std::vector<std::string> args) {
  vc::process_command command = vc::locate_tool();
  for (std::string& arg : args) command.arg(std::move(arg));
  return command;
}

// One command line as a newcomer types it, and vyr's whole answer.
struct answer_row {
  std::string name;
  std::vector<std::string> args;
  // The tables follow one scheme: 2 for a command line vyr cannot take, 1 for a command it
  // understood but could not carry out, and 0 for success and also for a refused hook-idle command
  // line.
  int exit_code;
  // Both streams are compared byte for byte, not searched. In a row with a redirection this is
  // empty, because the shell has already turned standard output away from the pipe the test reads.
  std::string out;
  std::string err;
  std::vector<std::pair<std::string, std::string>> env = {};  // over QMX_HOME=/nonexistent...
  std::string redirection = {};  // applied to vyr's standard output by the shell that starts it
};

// GoogleTest finds this by argument-dependent lookup, and PrintToStringParamName builds the test's
// name from what it prints. The names in a table must therefore be unique and hold only letters,
// digits and underscores. The other PrintTo functions below serve the same end.
void PrintTo(const answer_row& row, std::ostream* out) {
  *out << row.name;
}

// Every refusal is one line of vyr's own words, then one line naming the help to read.
const std::string usage_hint = "Run 'vyr --help' for usage.\n";
// Follows an error found after the subcommand was recognised; a misspelt subcommand gets
// usage_hint instead, as there is no page to name yet. These strings must stay above the tables:
// objects in one file are initialised in order of definition, and the rows concatenate them.
const std::string status_hint = "Run 'vyr help status' for usage.\n";
const std::string remind_hint = "Run 'vyr help version-remind' for usage.\n";
// Completes the line after the quoted argument, so a refused hook command line is a single line
// with no separate hint: "vyr: hook-idle: unknown option '--bogus'" and then this text. It ends by
// saying that nothing was done, because the exit code 0 cannot tell that.
const std::string hook_refusal =
    " (the hook takes none; 'vyr help hook-idle' describes it); "
    "nothing done\n";

// A suggestion is expected for swapped letters (stauts), a missing letter (version-remid), a word
// cut short (stat), one word of a subcommand (remind) and a short form of a long option (-V), but
// not for "bogus", which is near nothing. Where several arguments are wrong, the row expects only
// the first to be named: "extra" of "extra more".
const answer_row typo_rows[] = {
    {"no_subcommand",
     {},
     2,
     "",
     "vyr: a subcommand is required: hook-idle, status or version-remind\n" + usage_hint},
    {"unknown_subcommand", {"bogus"}, 2, "", "vyr: unknown subcommand 'bogus'\n" + usage_hint},
    {"unknown_subcommand_before_an_option",
     {"bogus", "--bogus"},
     2,
     "",
     "vyr: unknown subcommand 'bogus'\n" + usage_hint},
    {"empty_subcommand", {""}, 2, "", "vyr: unknown subcommand ''\n" + usage_hint},
    {"status_transposed",
     {"stauts"},
     2,
     "",
     "vyr: unknown subcommand 'stauts'; did you mean 'status'?\n" + usage_hint},
    {"status_cut_short",
     {"stat"},
     2,
     "",
     "vyr: unknown subcommand 'stat'; did you mean 'status'?\n" + usage_hint},
    {"hook_idle_transposed",
     {"hook-idel"},
     2,
     "",
     "vyr: unknown subcommand 'hook-idel'; did you mean 'hook-idle'?\n" + usage_hint},
    {"version_remind_letter_missing",
     {"version-remid", "1.0.0"},
     2,
     "",
     "vyr: unknown subcommand 'version-remid'; did you mean 'version-remind'?\n" + usage_hint},
    {"help_transposed",
     {"hlep"},
     2,
     "",
     "vyr: unknown subcommand 'hlep'; did you mean 'help'?\n" + usage_hint},
    {"help_of_a_misspelt_subcommand",
     {"help", "statsu"},
     2,
     "",
     "vyr: unknown subcommand 'statsu'; did you mean 'status'?\n" + usage_hint},
    {"subcommand_with_a_terminal_escape",
     {"st\x1b[2J"},
     2,
     "",
     "vyr: unknown subcommand 'st\\x1b[2J'\n" + usage_hint},
    {"unknown_option", {"--bogus"}, 2, "", "vyr: unknown option '--bogus'\n" + usage_hint},
    {"unknown_short_option", {"-x"}, 2, "", "vyr: unknown option '-x'\n" + usage_hint},
    {"short_option_for_a_long_one",
     {"-V"},
     2,
     "",
     "vyr: unknown option '-V'; did you mean '--version'?\n" + usage_hint},
    {"status_short_option_for_a_long_one",
     {"status", "-j"},
     2,
     "",
     "vyr: status: unknown option '-j'; did you mean '--json'?\n" + status_hint},
    {"word_of_a_subcommand",
     {"remind", "1.0.0"},
     2,
     "",
     "vyr: unknown subcommand 'remind'; did you mean 'version-remind'?\n" + usage_hint},
    {"help_of_a_word_of_a_subcommand",
     {"help", "idle"},
     2,
     "",
     "vyr: unknown subcommand 'idle'; did you mean 'hook-idle'?\n" + usage_hint},
    {"version_with_a_value",
     {"--version=1"},
     2,
     "",
     "vyr: --version takes no value\n" + usage_hint},
    {"version", {"--version"}, 0, "vyr 0.1.0\n", ""},
    {"status_unknown_option",
     {"status", "--bogus"},
     2,
     "",
     "vyr: status: unknown option '--bogus'\n" + status_hint},
    {"status_extra_argument",
     {"status", "extra"},
     2,
     "",
     "vyr: status: unexpected argument 'extra'\n" + status_hint},
    {"status_session_without_a_value",
     {"status", "--session"},
     2,
     "",
     "vyr: status: --session needs a value\n" + status_hint},
    {"status_empty_session",
     {"status", "--session", ""},
     2,
     "",
     "vyr: status: --session needs a non-empty ID\n" + status_hint},
    {"status_session_twice",
     {"status", "--session", "a", "--session", "b"},
     2,
     "",
     "vyr: status: --session may be given only once\n" + status_hint},
    {"status_json_with_a_value",
     {"status", "--json=yes"},
     2,
     "",
     "vyr: status: --json takes no value\n" + status_hint},
    {"remind_without_a_version",
     {"version-remind"},
     2,
     "",
     "vyr: version-remind: VERSION is required\n" + remind_hint},
    {"remind_two_versions",
     {"version-remind", "1.0.0", "2.0.0"},
     2,
     "",
     "vyr: version-remind: unexpected argument '2.0.0'\n" + remind_hint},
    {"remind_unknown_option_first",
     {"version-remind", "--bogus", "1.0.0"},
     2,
     "",
     "vyr: version-remind: unknown option '--bogus'\n" + remind_hint},
    {"remind_unknown_option_last",
     {"version-remind", "1.0.0", "--bogus"},
     2,
     "",
     "vyr: version-remind: unknown option '--bogus'\n" + remind_hint},
    {"help_extra_argument",
     {"help", "status", "extra"},
     2,
     "",
     "vyr: help: unexpected argument 'extra'\nRun 'vyr help help' for usage.\n"},
    // A Stop hook that exits non-zero steers its host: a refused hook command line ends in 0,
    // with nothing on standard output.
    {"hook_unknown_option",
     {"hook-idle", "--bogus"},
     0,
     "",
     "vyr: hook-idle: unknown option '--bogus'" + hook_refusal},
    {"hook_empty_argument",
     {"hook-idle", ""},
     0,
     "",
     "vyr: hook-idle: unexpected argument ''" + hook_refusal},
    {"hook_extra_arguments",
     {"hook-idle", "extra", "more"},
     0,
     "",
     "vyr: hook-idle: unexpected argument 'extra'" + hook_refusal},
    {"hook_help_option",
     {"hook-idle", "--help"},
     0,
     "",
     "vyr: hook-idle: unknown option '--help'" + hook_refusal},
};

// Shared by the rows for "help --help" and "help -h", which must give the same page. It has to be
// defined before answer_rows, which copies it during initialisation.
const std::string help_of_help =
    "Usage: vyr help [SUBCOMMAND]\nPrint the help of vyr, or of SUBCOMMAND.\n";

// The rows with a redirection exit 1 because the command line was fine and only the write failed:
// /dev/full accepts the open and fails the write with ENOSPC, while ">&-" starts vyr with
// descriptor 1 closed, which gives EBADF. The text after the last colon is the description of that
// error.
const std::vector<answer_row> answer_rows = {
    {"help_of_help", {"help", "--help"}, 0, help_of_help, ""},
    {"help_of_help_short", {"help", "-h"}, 0, help_of_help, ""},
    {"help_with_an_unknown_option",
     {"help", "--bogus"},
     2,
     "",
     "vyr: help: unknown option '--bogus'\nRun 'vyr help help' for usage.\n"},
    {"status_option_typo",
     {"status", "--jsno"},
     2,
     "",
     "vyr: status: unknown option '--jsno'; did you mean '--json'?\n"
     "Run 'vyr help status' for usage.\n"},
    {"status_option_typo_with_a_value",
     {"status", "--sesion=abc"},
     2,
     "",
     "vyr: status: unknown option '--sesion=abc'; did you mean '--session'?\n"
     "Run 'vyr help status' for usage.\n"},
    {"status_option_far_from_any",
     {"status", "--verbose"},
     2,
     "",
     "vyr: status: unknown option '--verbose'\nRun 'vyr help status' for usage.\n"},
    {"version_option_typo",
     {"--verison"},
     2,
     "",
     "vyr: unknown option '--verison'; did you mean '--version'?\nRun 'vyr --help' for usage.\n"},
    {"version_without_dashes",
     {"version"},
     2,
     "",
     "vyr: unknown subcommand 'version'; did you mean '--version'?\n"
     "Run 'vyr --help' for usage.\n"},
    // After "help" only subcommands are meant.
    {"help_of_version",
     {"help", "version"},
     2,
     "",
     "vyr: unknown subcommand 'version'; did you mean 'version-remind'?\n"
     "Run 'vyr --help' for usage.\n"},
    {"remind_option_typo",
     {"version-remind", "--hlep"},
     2,
     "",
     "vyr: version-remind: unknown option '--hlep'; did you mean '--help'?\n"
     "Run 'vyr help version-remind' for usage.\n"},
    {"remind_a_version_with_a_leading_v",
     {"version-remind", "v1.0.0"},
     1,
     "",
     "vyr: version-remind: version 'v1.0.0' is not valid SemVer; write it without the leading "
     "'v': 1.0.0\n"},
    {"remind_a_version_that_is_not_semver",
     {"version-remind", "1.0"},
     1,
     "",
     "vyr: version-remind: version '1.0' is not valid SemVer (MAJOR.MINOR.PATCH, such as "
     "1.10.9)\n"},
    {"relative_home_without_a_tilde",
     {"status"},
     1,
     "",
     "vyr: QMX_HOME 'rel' is not an absolute path\n",
     {{"QMX_HOME", "rel"}}},
    {"help_to_a_full_disk",
     {"--help"},
     1,
     "",
     "vyr: cannot write the help: no space left on device\n",
     {},
     ">/dev/full"},
    {"version_to_a_full_disk",
     {"--version"},
     1,
     "",
     "vyr: cannot write the version: no space left on device\n",
     {},
     ">/dev/full"},
    {"subcommand_help_to_a_closed_stdout",
     {"help", "status"},
     1,
     "",
     "vyr: cannot write the help: bad file descriptor\n",
     {},
     ">&-"},
    {"status_help_to_a_full_disk",
     {"status", "--help"},
     1,
     "",
     "vyr: cannot write the help: no space left on device\n",
     {},
     ">/dev/full"},
};

// Adds nothing to its base; it exists so that the one test below can be instantiated for two
// tables, typo_rows and answer_rows.
class vyr_answers : public ::testing::TestWithParam<answer_row> {};

// Takes a row through the executable and compares the exit code and both streams. The environment
// is built from the general to the particular: first the missing home, then the row's own
// variables.
TEST_P(vyr_answers, with_its_exit_code_and_exact_output) {
  const answer_row& row = GetParam();
  vc::process_command command = vyr(row.args);
  // A home that does not exist keeps the rows away from any real one, and the "{}" gives the hook
  // rows an input that ends. The row's variables are set afterwards, so {"QMX_HOME", "rel"}
  // replaces this value.
  command.env("QMX_HOME", "/nonexistent-vyr-home").stdin_payload("{}");
  for (const auto& [name, value] : row.env) command.env(name, value);
  if (!row.redirection.empty()) {
    // After "-c" and the script, sh takes the next word as $0 and the others as "$@", so the
    // script re-runs the rest of the command line unchanged: for {"--help"} with ">/dev/full" it
    // does exec vyr --help >/dev/full. Because of exec, the status seen is that of vyr and not of
    // a shell left waiting for it. Inserting at the front leaves an existing wrapper in place
    // behind the shell.
    command.wrapper.insert(command.wrapper.begin(),
                           {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + row.redirection});
  }
  const vc::RunOutput output = vc::run(command);
  // Checked apart from the code, so that a crash is reported as a signal and not only as an
  // unexpected number.
  EXPECT_EQ(output.status.signal, 0) << report_of(output);
  EXPECT_EQ(output.status.code, row.exit_code) << report_of(output);
  EXPECT_EQ(output.stdout_bytes, row.out);
  EXPECT_EQ(output.stderr_bytes, row.err);
}

INSTANTIATE_TEST_SUITE_P(typos, vyr_answers, ::testing::ValuesIn(typo_rows),
                         ::testing::PrintToStringParamName());
// The prefixes "typos" and "newcomer" keep the two tables apart in the test names, so a row name
// has to be unique only within its own table.
INSTANTIATE_TEST_SUITE_P(newcomer, vyr_answers, ::testing::ValuesIn(answer_rows),
                         ::testing::PrintToStringParamName());

// A missing home is made, and said so; a missing parent is not made (a mistyped QMX_HOME).
TEST(vyr_version_remind, says_when_it_creates_the_home_and_makes_no_parent) {
  const vc::Sandbox sandbox;
  // Only the sandbox exists at this point. The directory itself is left out on purpose: its
  // creation is what the first half of the test is about.
  const fs::path home = sandbox.root() / "home";
  vc::process_command command = vyr({"version-remind", "1.0.0"});
  command.env("QMX_HOME", home.string());
  const vc::RunOutput made = vc::run(command);
  EXPECT_EQ(made.status.code, 0) << report_of(made);
  // The message goes to standard error although the command succeeds with exit code 0, so a clean
  // exit does not mean a silent one on a first run.
  EXPECT_EQ(made.stderr_bytes, "vyr: version-remind: created the home " + home.string() + "\n");
  EXPECT_TRUE(fs::is_regular_file(vc::sentinel_path(home)));

  // Here two levels are missing, "mistyped" and "home" inside it. Making only the last one cannot
  // work, and making both would hide a wrong path.
  const fs::path stray = sandbox.root() / "mistyped" / "home";
  vc::process_command again = vyr({"version-remind", "1.0.0"});
  again.env("QMX_HOME", stray.string());
  const vc::RunOutput refused = vc::run(again);
  EXPECT_EQ(refused.status.code, 1) << report_of(refused);
  EXPECT_EQ(refused.stderr_bytes, "vyr: version-remind: cannot create the home " + stray.string() +
                                      ": no such file or directory; nothing written\n");
  // Looks at the parent, which covers both levels: if "mistyped" does not exist, neither does the
  // home below it.
  EXPECT_FALSE(fs::exists(stray.parent_path()));
}

// A home vyr may not create is reported in vyr's own words, not the library's.
TEST(vyr_version_remind, names_a_home_it_cannot_create_and_writes_nothing) {
  // The run depends on dropping root's capabilities, which a process that is not root cannot be
  // asked to do. The second check skips where permission bits would not bind even then, since the
  // creation would succeed and the test would fail for no fault of vyr.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop the capabilities that pass permissions";
  if (!vc::permissions_bind()) GTEST_SKIP() << vc::permissions_do_not_bind_reason();
  const vc::Sandbox sandbox;
  const fs::path locked = sandbox.root() / "locked";
  fs::create_directories(locked);
  // Read and search without write (0555): vyr can look up "home" and learn that it is missing, but
  // creating it is denied. Without the search bits the lookup itself would fail, which is a
  // different path.
  fs::permissions(locked, fs::perms(0555));
  const fs::path home = locked / "home";
  vc::process_command command = vyr({"version-remind", "1.0.0"});
  command.env("QMX_HOME", home.string());
  // Root normally passes permission bits, so without this step the directory would be created in
  // spite of 0555 and the expected refusal would never appear.
  const vc::RunOutput output = vc::run(vc::without_permission_override(std::move(command)));
  EXPECT_EQ(output.status.code, 1) << report_of(output);
  EXPECT_EQ(output.stdout_bytes, "");
  EXPECT_EQ(output.stderr_bytes, "vyr: version-remind: cannot create the home " + home.string() +
                                     ": permission denied; nothing written\n");
  EXPECT_FALSE(fs::exists(home));
  // The checks before this use EXPECT, which does not leave the test, so the write permission is
  // given back even when one of them has failed.
  fs::permissions(locked, fs::perms(0700));
}

// Started at a terminal, the hook says on stderr what it waits for; from a pipe, as a host runs
// it, it says nothing.
class hook_idle_input : public ::testing::TestWithParam<bool> {};

// Runs twice with the same payload. Only the kind of standard input differs, so a difference on
// standard error can come only from that.
TEST_P(hook_idle_input, says_what_it_reads_only_when_standard_input_is_a_terminal) {
  const bool at_a_terminal = GetParam();
  const std::string said =
      "vyr: hook-idle: reading the hook payload, a JSON object, from standard input (end it with "
      "Ctrl-D)\n";
  // The sandbox holds no perch for this session, so the hook has nothing to do and nothing else to
  // say; standard error is then either the hint or empty.
  constexpr std::string_view payload = R"({"session_id":"no-such-session"})";
  const vc::Sandbox sandbox;
  vc::process_command command = vyr({"hook-idle"});
  // An inherited VYR_ECHO_COMMUNE would make the hook look at nothing, and the outcome would
  // depend on the environment the tests are started from.
  command.env("QMX_HOME", sandbox.root().string()).env_remove("VYR_ECHO_COMMUNE");
  // Opens the controlling side of a new pseudo-terminal; O_NOCTTY keeps it from becoming the test
  // process's own terminal. The descriptor must stay open until the hook has finished reading,
  // because closing it hangs up the other side. grantpt and unlockpt have to succeed before that
  // other side can be opened.
  const vc::unique_fd terminal(::posix_openpt(O_RDWR | O_NOCTTY));
  ASSERT_GE(terminal.get(), 0) << std::strerror(errno);
  ASSERT_EQ(::grantpt(terminal.get()), 0);
  ASSERT_EQ(::unlockpt(terminal.get()), 0);
  // ptsname returns a pointer to storage that a later call may overwrite, so the name is copied at
  // once.
  const std::string pty = ::ptsname(terminal.get());
  if (at_a_terminal) {
    // A line, then end-of-file as a user types it; read by the hook from the terminal.
    const std::string typed = std::string(payload) + "\n\x04";
    // Written before the hook starts; the terminal holds the input until it is read. Byte 0x04 is
    // Ctrl-D, which a terminal in its usual line mode takes as end of file only at the start of a
    // line, hence the newline in front of it. Without it the hook would get the text but no end of
    // input.
    ASSERT_EQ(::write(terminal.get(), typed.data(), typed.size()),
              static_cast<ssize_t>(typed.size()));
    // The shell opens the terminal by name as standard input and then becomes vyr through exec, so
    // vyr finds a real terminal on descriptor 0 and not the pipe of the test runner.
    command.wrapper.insert(command.wrapper.begin(),
                           {"/bin/sh", "-c", "exec \"$0\" \"$@\" <" + pty});
  } else {
    command.stdin_payload(std::string(payload));
  }
  const vc::RunOutput output = vc::run(command);
  EXPECT_EQ(output.status.code, 0) << report_of(output);
  EXPECT_EQ(output.stdout_bytes, "");
  EXPECT_EQ(output.stderr_bytes, at_a_terminal ? said : "") << report_of(output);
}

// Without the naming function GoogleTest would number the two runs 0 and 1, which does not tell
// which input failed.
INSTANTIATE_TEST_SUITE_P(inputs, hook_idle_input, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "at_a_terminal" : "from_a_pipe";
                         });

// For command lines that must succeed in silence on standard error. It uses EXPECT and returns the
// output in any case, so after a failure the caller goes on and compares what it got.
vc::RunOutput successful_run(const std::vector<std::string>& args) {
  const vc::RunOutput output = vc::run(vyr(args));
  EXPECT_TRUE(output.status.success()) << report_of(output);
  EXPECT_EQ(output.stderr_bytes, "");
  return output;
}

TEST(vyr_command_line, prints_its_help_on_stdout_naming_every_command_and_option) {
  const std::string main_help = successful_run({"--help"}).stdout_bytes;
  // Most of these fragments begin with a newline, which ties them to the start of a line, so a
  // mention inside running text does not count. A closing space means that a description follows
  // on the same line, and a closing newline that the entry fills its line.
  for (const char* expected :
       {"\n  hook-idle ", "\n  status [--session ID] [--json]\n", "\n  version-remind VERSION\n",
        "\n  help [SUBCOMMAND] ", "\nstatus arguments:\n", "\n  --session ID ", "\n  --json ",
        "\nversion-remind arguments:\n", "\n  -h, --help ", "\n  --version ",
        "\nEnvironment:\n  QMX_HOME ", "(default $HOME/.qmx)", "\n'man vyr' "}) {
    EXPECT_NE(main_help.find(expected), std::string::npos) << "help names " << expected << ":\n"
                                                           << main_help;
  }
  // The two ways of asking for a page must give identical text, for vyr itself and for the two
  // subcommands that take --help.
  EXPECT_EQ(successful_run({"help"}).stdout_bytes, main_help);
  EXPECT_EQ(successful_run({"help", "status"}).stdout_bytes,
            successful_run({"status", "--help"}).stdout_bytes);
  EXPECT_EQ(successful_run({"help", "version-remind"}).stdout_bytes,
            successful_run({"version-remind", "--help"}).stdout_bytes);
}

struct help_page {
  std::string name;
  std::vector<std::string> args;
};

void PrintTo(const help_page& row, std::ostream* out) {
  *out << row.name;
}

// The page of hook-idle is reached through "help hook-idle" only: "hook-idle --help" is refused,
// as the row hook_help_option expects, because a hook must not print to its host's standard
// output.
const help_page help_pages[] = {
    {"main", {"--help"}},           {"hook_idle", {"help", "hook-idle"}},
    {"status", {"help", "status"}}, {"version_remind", {"help", "version-remind"}},
    {"help", {"help", "help"}},
};

class vyr_help_page : public ::testing::TestWithParam<help_page> {};

TEST_P(vyr_help_page, starts_with_the_usage_and_fits_80_columns) {
  const std::string help = successful_run(GetParam().args).stdout_bytes;
  // Searching backwards from position 0 can match only at position 0, so this tests for a prefix
  // without scanning the page.
  EXPECT_EQ(help.rfind("Usage: vyr", 0), 0u) << help;
  // size() counts bytes, which equals columns only for ASCII text. A character such as "→" would
  // count as three here, so the limit is stricter than 80 columns for such a line.
  for (const std::string& line : vc::lines_of(help)) EXPECT_LE(line.size(), 80u) << line;
}

INSTANTIATE_TEST_SUITE_P(pages, vyr_help_page, ::testing::ValuesIn(help_pages),
                         ::testing::PrintToStringParamName());

// Which of the child's output streams goes to a pipe nobody reads.
enum class closed_stream { output, errors };

// Holds what can still be observed when one stream is lost: how the child ended and what it wrote
// to the stream that was left open.
struct closed_pipe_run {
  vc::exit_status status;
  std::string other_bytes;  // what the child wrote to its other output stream
};

// Runs the command with one output stream a pipe whose read end is already closed and standard
// input read from `input_file`. The child starts with SIGPIPE at its default action, so only vyr
// itself can keep it alive.
closed_pipe_run run_with_a_closed_pipe(const vc::process_command& command,
                                       const fs::path& input_file, closed_stream closed) {
  // words and environment own the strings, while argv and envp only point into them. Both must
  // stay alive and unchanged until the child has been started.
  std::vector<std::string> words = command.argv();
  std::vector<std::string> environment = vc::child_environment(command.env_changes);
  const std::vector<char*> argv = vc::c_string_array(words);
  const std::vector<char*> envp = vc::c_string_array(environment);
  // A regular file needs no writer, so the child meets its end of input by itself while this
  // process is busy reading the output. O_CLOEXEC closes this extra descriptor in the child, which
  // gets its own copy as standard input.
  const vc::unique_fd input(::open(input_file.c_str(), O_RDONLY | O_CLOEXEC));
  if (input.get() < 0) {
    throw std::system_error(errno, std::generic_category(), "cannot open " + input_file.string());
  }
  vc::pipe_ends unread = vc::make_pipe();
  vc::pipe_ends read = vc::make_pipe();
  // Closed before the child starts, so its very first write already finds no reader. Closing it
  // later would leave a race in which a short message could still fit into the pipe and succeed.
  unread.read_end.reset();  // nobody will ever read this stream
  // Decides which pipe goes where. With closed_stream::errors the child's standard output gets the
  // pipe that is read below and its standard error the unread one; with closed_stream::output it
  // is the other way round.
  const bool output_closed = closed == closed_stream::output;
  vc::child_process child = vc::child_process::start(
      argv[0], argv.data(), envp.data(),
      {.streams = {.input = input.get(),
                   .output = (output_closed ? unread : read).write_end.get(),
                   .errors = (output_closed ? read : unread).write_end.get()}});
  // The child has its own copies; while the parent holds this one, end of file never comes.
  read.write_end.reset();
  unread.write_end.reset();
  closed_pipe_run result;
  // Reading comes before waiting: a child that writes more than a pipe can hold blocks until
  // someone reads, and a parent already in wait() would then never return. Reading ends when the
  // last copy of the write end is closed, at the latest when the child exits.
  if (const int error = vc::read_to_end(read.read_end.get(), result.other_bytes); error != 0) {
    throw std::system_error(error, std::generic_category(), "cannot read the child's output");
  }
  result.status = child.wait();
  return result;
}

// One situation for the hook, run once normally and once with nobody reading its standard error.
// The normal run proves that the row really reaches the intended path; the other must then match
// it.
struct closed_stderr_case {
  std::string name;
  // Called after the standard home has been written, so it can change or replace what is there. It
  // must hold a function, since calling an empty std::function throws.
  std::function<void(const fs::path& root)> arrange;
  std::string payload;
  std::vector<std::pair<std::string, std::string>> env = {};  // over the standard environment
  std::string diagnostic = {};  // a part of what a normal run prints; "" when it prints nothing
  // Has no value when no version can be read back afterwards, as in the row where the sentinel is
  // a directory.
  std::optional<std::string> recorded;       // the version the sentinel records afterwards
  std::vector<std::string> extra_args = {};  // after "hook-idle"
};

void PrintTo(const closed_stderr_case& row, std::ostream* out) {
  *out << row.name;
}

// Gives the rows that need no change something callable, because the test calls arrange without
// asking whether it is set.
void nothing_arranged(const fs::path&) {}

const std::string hook_payload(vc::standard_payload);

// recorded tells how far the hook gets. It is 1.10.10 where the work is completed, and stays at
// 1.10.9, the version in the standard home, where the hook gives up before recording. An
// unreadable changelog does not stop it: that row expects both a diagnostic and 1.10.10. The large
// payload is 2 << 20 = 2097152 spaces, which is 2 MiB and so over the limit of 1 MiB.
const std::vector<closed_stderr_case> closed_stderr_cases = {
    {.name = "quiet_version_already_seen",
     .arrange = [](const fs::path& root) { vc::write_sentinel(root, "1.10.10"); },
     .payload = hook_payload,
     .recorded = "1.10.10"},
    {.name = "emission",
     .arrange = nothing_arranged,
     .payload = hook_payload,
     .recorded = "1.10.10"},
    {.name = "malformed_payload",
     .arrange = nothing_arranged,
     .payload = "{not json",
     .diagnostic = "hook payload is not a JSON object",
     .recorded = "1.10.9"},
    {.name = "payload_over_1_MiB",
     .arrange = nothing_arranged,
     .payload = std::string(2 << 20, ' '),
     .diagnostic = "hook payload is larger than 1 MiB; nothing done",
     .recorded = "1.10.9"},
    {.name = "relative_QMX_HOME",
     .arrange = nothing_arranged,
     .payload = hook_payload,
     .env = {{"QMX_HOME", "~/.qmx"}},
     .diagnostic = "QMX_HOME '~/.qmx' is not an absolute path",
     .recorded = "1.10.9"},
    {.name = "refused_command_line",
     .arrange = nothing_arranged,
     .payload = hook_payload,
     .diagnostic = "hook-idle: unknown option '--bogus'",
     .recorded = "1.10.9",
     .extra_args = {"--bogus"}},
    {.name = "sentinel_a_directory",
     .arrange =
         [](const fs::path& root) {
           // The file has to go first, because a directory cannot be created under its name while
           // it exists. The directory "inside" keeps the new one from being empty, so a plain
           // remove of the sentinel's path would fail instead of clearing the way.
           fs::remove(vc::sentinel_path(root));
           fs::create_directories(vc::sentinel_path(root) / "inside");
         },
     .payload = hook_payload,
     .diagnostic = "is a directory, not a regular file; left as it is",
     .recorded = std::nullopt},
    {.name = "lock_a_FIFO",
     .arrange =
         [](const fs::path& root) {
           // Opening a FIFO only for reading or only for writing normally waits for the other
           // side, and nobody opens it here, so a careless open of the lock would hang the hook.
           // ASSERT_EQ inside this lambda leaves just the lambda; the test itself goes on.
           const fs::path lock = vc::sentinel_lock_path(root);
           ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0) << std::strerror(errno);
         },
     .payload = hook_payload,
     .diagnostic = "last-seen-version.json.lock is a FIFO, not a regular file; nothing done",
     .recorded = "1.10.9"},
    {.name = "lock_a_symbolic_link",
     .arrange =
         [](const fs::path& root) {
           // The target "planted-lock" does not exist. An open that follows links and may create
           // files would make it there, so the refusal must come from looking at the link itself.
           fs::create_symlink(root / "planted-lock", vc::sentinel_lock_path(root));
         },
     .payload = hook_payload,
     .diagnostic = "last-seen-version.json.lock is a symbolic link, which vyr does not follow",
     .recorded = "1.10.9"},
    {.name = "changelog_unreadable_on_an_emission",
     .arrange =
         [](const fs::path& root) {
           // Puts a directory where the hook expects to read the changelog. The notice does not
           // depend on it, so the version must still be recorded.
           fs::remove(root / vc::changelog_file_name);
           fs::create_directories(root / vc::changelog_file_name);
         },
     .payload = hook_payload,
     .diagnostic = "CHANGELOG.md is not a regular file; not read",
     .recorded = "1.10.10"},
};

// A host whose reader of standard error has gone: on every path the hook still exits 0, by no
// signal, prints nothing on standard output, and leaves the sentinel as a normal run does.
class hook_idle_closed_stderr : public ::testing::TestWithParam<closed_stderr_case> {};

// The expectation is not only written in the table but also measured: the same case runs in one
// home with a reader and in another without, and the second has to leave the same recorded version
// as the first.
TEST_P(hook_idle_closed_stderr, survives_as_a_normal_run_does) {
  const closed_stderr_case& c = GetParam();
  // Builds a home and the command for it in a fixed order: standard files, then the case's
  // changes, then the command. Both runs go through it, so they start from equal states in
  // different directories.
  const auto prepared = [&c](const fs::path& root) {
    vc::write_standard_home(root);
    c.arrange(root);
    vc::process_command command = vc::hook_idle_command(root, "1.10.10");
    for (const std::string& arg : c.extra_args) command.arg(arg);
    // Set last, so that a QMX_HOME from the case, such as "~/.qmx", takes the place of the sandbox
    // path the command was made with.
    for (const auto& [name, value] : c.env) command.env(name, value);
    return command;
  };

  const vc::Sandbox normal;
  vc::process_command normal_command = prepared(normal.root());
  const vc::RunOutput expected = vc::run(normal_command.stdin_payload(c.payload));
  // These checks on the normal run use ASSERT: if the case does not behave as the table says even
  // with a reader, a comparison with it would prove nothing.
  ASSERT_EQ(expected.status.code, 0) << report_of(expected);
  if (c.diagnostic.empty()) {
    ASSERT_EQ(expected.stderr_bytes, "") << report_of(expected);
  } else {
    ASSERT_NE(expected.stderr_bytes.find(c.diagnostic), std::string::npos)
        << "expected a diagnostic with: " << c.diagnostic << "\n"
        << report_of(expected);
  }
  ASSERT_EQ(vc::recorded_version(vc::sentinel_bytes(normal.root())), c.recorded)
      << report_of(expected);

  // A fresh home, since the first run has already changed its own. The payload file lies in yet
  // another sandbox, so that the hook finds the same files in its home as in the normal run.
  const vc::Sandbox broken;
  const vc::Sandbox outside_the_home;
  const fs::path payload_file = outside_the_home.root() / "payload";
  vc::write_file(payload_file, c.payload);
  const closed_pipe_run run =
      run_with_a_closed_pipe(prepared(broken.root()), payload_file, closed_stream::errors);
  EXPECT_TRUE(run.status.success()) << run.status.text();
  // With closed_stream::errors the stream that is read is standard output, which must stay empty
  // for the host.
  EXPECT_EQ(run.other_bytes, "");
  EXPECT_EQ(vc::recorded_version(vc::sentinel_bytes(broken.root())), c.recorded)
      << "the sentinel differs from a normal run's";
}

INSTANTIATE_TEST_SUITE_P(paths, hook_idle_closed_stderr, ::testing::ValuesIn(closed_stderr_cases),
                         ::testing::PrintToStringParamName());

// A home for `vyr status`: the standard perch and changelog, and the tool run as 1.10.10.
class status_run : public ::testing::Test {
 protected:
  // Writes no sentinel: each test that needs one records its own version, and a home without one
  // is a case of its own. GoogleTest builds a new fixture for each test, so no test sees the files
  // of another.
  void SetUp() override {
    vc::write_changelog(root());
    vc::make_perch(root(), "test-vyr");
  }

  const fs::path& root() const { return sandbox_.root(); }
  fs::path sentinel() const { return vc::sentinel_path(root()); }

  // Pins what the report depends on: the home and the plugin root are both the sandbox, and the
  // tool takes itself for 1.10.10 whatever version was built. A test may call env again on the
  // result to replace a value, as those with another home do.
  vc::process_command status_command(std::vector<std::string> args) const {
    vc::process_command command = vyr(std::move(args));
    command.env("QMX_HOME", root().string())
        .env("CLAUDE_PLUGIN_ROOT", root().string())
        .env("QMX_OVERRIDE_PKG_VERSION", "1.10.10")
        .env_remove("VYR_ECHO_COMMUNE");
    return command;
  }

  // Lives as long as the fixture, so the paths from root() stay valid through the whole test and
  // the directory is not shared between tests.
  vc::Sandbox sandbox_;
};

TEST_F(status_run, prints_one_json_document_and_changes_nothing) {
  vc::write_sentinel(root(), "1.10.9");
  // Taken after the setup is complete and just before the run, so a difference can come only from
  // status.
  const vc::home_snapshot before = vc::snapshot_of(root());

  const vc::RunOutput output =
      vc::run(status_command({"status", "--session", "test-session", "--json"}));

  ASSERT_TRUE(output.status.success()) << report_of(output);
  EXPECT_EQ(output.stderr_bytes, "");
  EXPECT_EQ(vc::snapshot_of(root()), before) << "status changed the home";
  // parse throws when anything follows the first JSON value, so this also proves that standard
  // output holds one document and no other text.
  const nlohmann::json report = nlohmann::json::parse(output.stdout_bytes);
  EXPECT_EQ(report["home"], root().string());
  EXPECT_EQ(report["sentinel"]["version"], "1.10.9");
  EXPECT_EQ(report["decision"]["action"], "add_notice");
  // The sentinel holds 1.10.9 and the tool runs as 1.10.10, which makes one step. The session
  // belongs to the perch made in SetUp, and so that perch is named.
  EXPECT_EQ(report["decision"]["message"],
            "would add a notice to perch test-vyr: 1.10.9 → 1.10.10, 1 step");
}

// A reader that has gone away is a failed write, exit 1, on every run: never a death by SIGPIPE,
// whatever the process did before it wrote.
TEST_F(status_run, exits_1_on_a_closed_standard_output_every_time) {
  vc::write_sentinel(root(), "1.10.9");
  const vc::Sandbox outside_the_home;
  // status still needs something as its standard input, and run_with_a_closed_pipe reads that from
  // a file. It is kept outside the home so that the home holds only what status is meant to look
  // at.
  const fs::path no_input = outside_the_home.root() / "empty";
  vc::write_file(no_input, "");
  // One good run would not show that the outcome is stable, so the same command runs 20 times.
  // ASSERT ends the loop at the first deviation, and the message names the run in which it came.
  for (int attempt = 1; attempt <= 20; ++attempt) {
    const closed_pipe_run run = run_with_a_closed_pipe(
        status_command({"status", "--session", "test-session"}), no_input, closed_stream::output);
    ASSERT_EQ(run.status.code, 1) << "run " << attempt << ": " << run.status.text();
    // Here standard output is the closed stream, so other_bytes is standard error. The line must
    // be there as well as the exit code: it shows that vyr lived on after the failed write and
    // reported it.
    ASSERT_EQ(run.other_bytes, "vyr: cannot write the status report: broken pipe\n")
        << "run " << attempt;
  }
}

struct temporary_directory_case {
  std::string name;
  // What TMPDIR names, from a scratch directory outside the home: "" leaves it unset.
  std::string tmpdir;
  // Prepares the scratch directory before its snapshot is taken. The default does nothing, so the
  // rows for an unset and a missing directory can leave it out.
  std::function<void(const fs::path& scratch)> arrange = [](const fs::path&) {};
};

void PrintTo(const temporary_directory_case& row, std::ostream* out) {
  *out << row.name;
}

// Takes the parameter through WithParamInterface because status_run already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class status_temporary_directory : public status_run,
                                   public ::testing::WithParamInterface<temporary_directory_case> {
};

// status reads the spool where it is: whatever TMPDIR is, the report is the same and nothing is
// made there, so nothing can be left there either.
TEST_P(status_temporary_directory, changes_nothing_in_the_report_and_leaves_nothing_there) {
  const temporary_directory_case& c = GetParam();
  vc::write_sentinel(root(), "1.10.9");
  // A real spool with one notice makes status open and query a database, the step in which a
  // temporary directory could matter. Without it the report would say the same for a far simpler
  // reason.
  vc::create_spool(vc::spool_path(root()));
  vc::execute(vc::spool_path(root()),
              "INSERT INTO messages(from_id, body) VALUES('version-change', "
              "'<old>1.10.8</old><new>1.10.9</new>')");
  // The reference report, made with whatever TMPDIR the tests were started with. The second run
  // uses the same home, so the two outputs can be compared byte for byte, paths and times
  // included.
  const vc::RunOutput expected =
      vc::run(status_command({"status", "--session", "test-session", "--json"}));
  ASSERT_TRUE(expected.status.success()) << report_of(expected);

  const vc::Sandbox scratch;
  c.arrange(scratch.root());
  const vc::home_snapshot before = vc::snapshot_of(scratch.root());
  vc::process_command command = status_command({"status", "--session", "test-session", "--json"});
  // An empty tmpdir removes the variable instead of setting it to "". Other values are taken below
  // the scratch directory: "missing" becomes a path inside it that no arrange has created.
  if (c.tmpdir.empty()) {
    command.env_remove("TMPDIR");
  } else {
    command.env("TMPDIR", (scratch.root() / c.tmpdir).string());
  }
  const vc::RunOutput output = vc::run(command);
  EXPECT_EQ(output.stdout_bytes, expected.stdout_bytes) << report_of(output);
  EXPECT_EQ(output.stderr_bytes, "");
  // For the unset row the scratch directory is not named to vyr at all, so there the comparison of
  // the reports is the check that counts.
  EXPECT_EQ(vc::snapshot_of(scratch.root()), before) << "status made something in TMPDIR";
}

const temporary_directory_case temporary_directory_cases[] = {
    {.name = "unset", .tmpdir = ""},
    {.name = "missing", .tmpdir = "missing"},
    {.name = "a_file",
     .tmpdir = "a-file",
     .arrange = [](const fs::path& scratch) { vc::write_file(scratch / "a-file", "x"); }},
    {.name = "empty_directory",
     .tmpdir = "empty",
     .arrange = [](const fs::path& scratch) { fs::create_directory(scratch / "empty"); }},
};

INSTANTIATE_TEST_SUITE_P(tmpdir, status_temporary_directory,
                         ::testing::ValuesIn(temporary_directory_cases),
                         ::testing::PrintToStringParamName());

struct unwritable_output_case {
  std::string name;
  std::vector<std::string> args;
  std::string redirection;  // applied to vyr's standard output by the shell that starts it
  std::string stderr_bytes;
};

void PrintTo(const unwritable_output_case& row, std::ostream* out) {
  *out << row.name;
}

// The expected text is the same for the plain and the JSON report, because the failure lies in the
// write and not in the format. /dev/full refuses the bytes with ENOSPC.
const std::string report_to_a_full_disk =
    "vyr: cannot write the status report: no space left on device\n";
// When vyr starts with descriptor 1 closed, the next file it opens could be given that number. The
// expected "bad file descriptor" therefore also means that the report did not go into some file
// opened in the meantime.
const std::string report_to_a_closed_stdout =
    "vyr: cannot write the status report: bad file descriptor\n";

const unwritable_output_case unwritable_output_cases[] = {
    {"text_to_a_full_disk", {"status"}, ">/dev/full", report_to_a_full_disk},
    {"json_to_a_full_disk", {"status", "--json"}, ">/dev/full", report_to_a_full_disk},
    {"session_text_to_a_closed_stdout",
     {"status", "--session", "test-session"},
     ">&-",
     report_to_a_closed_stdout},
    {"json_to_a_closed_stdout", {"status", "--json"}, ">&-", report_to_a_closed_stdout},
};

class status_unwritable_output : public status_run,
                                 public ::testing::WithParamInterface<unwritable_output_case> {};

// Only the exit code and standard error are checked: the redirection has taken standard output
// away, so nothing can arrive in the pipe the test reads.
TEST_P(status_unwritable_output, fails_with_one_line) {
  const unwritable_output_case& c = GetParam();
  vc::write_sentinel(root(), "1.10.9");
  vc::process_command command = status_command(c.args);
  // The shell goes in front of any wrapper, so the redirection reaches vyr through it.
  command.wrapper.insert(command.wrapper.begin(),
                         {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + c.redirection});
  const vc::RunOutput output = vc::run(command);
  EXPECT_EQ(output.status.code, 1) << report_of(output);
  EXPECT_EQ(output.stderr_bytes, c.stderr_bytes) << report_of(output);
}

INSTANTIATE_TEST_SUITE_P(outputs, status_unwritable_output,
                         ::testing::ValuesIn(unwritable_output_cases),
                         ::testing::PrintToStringParamName());

struct locale_case {
  std::string name;
  std::vector<std::pair<std::string, std::string>> variables;  // unset unless named here
  std::string arrow;
};

void PrintTo(const locale_case& row, std::ostream* out) {
  *out << row.name;
}

// The rows cover the spellings "UTF-8" and "utf8", and a modifier after the encoding (@euro) that
// must not hide it. They also cover the order of the variables: LC_ALL=POSIX wins over a UTF-8
// LANG, while an empty LC_ALL counts as unset and leaves the choice to LANG. With none set, the
// arrow is plain ASCII.
const locale_case locale_cases[] = {
    {"none_set", {}, "->"},
    {"LC_ALL_C", {{"LC_ALL", "C"}}, "->"},
    {"LC_ALL_C_UTF_8", {{"LC_ALL", "C.UTF-8"}}, "→"},
    {"LANG_utf8", {{"LANG", "en_US.utf8"}}, "→"},
    {"LC_CTYPE_over_LANG", {{"LC_CTYPE", "de_DE.UTF-8@euro"}, {"LANG", "C"}}, "→"},
    {"LC_ALL_POSIX_over_LANG", {{"LC_ALL", "POSIX"}, {"LANG", "en_US.UTF-8"}}, "->"},
    {"empty_LC_ALL_then_Latin_1_LANG", {{"LC_ALL", ""}, {"LANG", "en_US.ISO-8859-1"}}, "->"},
};

// The decision line's arrow is "→" where the locale encodes UTF-8 and "->" where it cannot show
// it; LC_ALL, then LC_CTYPE, then LANG choose the locale.
class status_locale : public status_run, public ::testing::WithParamInterface<locale_case> {};

TEST_P(status_locale, writes_the_decision_arrow_as_the_locale_can_show_it) {
  vc::write_sentinel(root(), "1.10.9");
  vc::process_command command = status_command({"status", "--session", "test-session"});
  // All three are removed before the row's own are set; otherwise the locale of whoever runs the
  // tests could decide, above all through LC_ALL, which overrides the others.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) command.env_remove(name);
  for (const auto& [name, value] : GetParam().variables) command.env(name, value);
  const vc::RunOutput output = vc::run(command);
  ASSERT_TRUE(output.status.success()) << report_of(output);
  // The searched text runs from the label to the newline, so the arrow is checked in its place and
  // nothing may follow the step count.
  EXPECT_NE(output.stdout_bytes.find("decision:   would add a notice to perch test-vyr: 1.10.9 " +
                                     GetParam().arrow + " 1.10.10, 1 step\n"),
            std::string::npos)
      << output.stdout_bytes;
}

INSTANTIATE_TEST_SUITE_P(locales, status_locale, ::testing::ValuesIn(locale_cases),
                         ::testing::PrintToStringParamName());

// JSON is UTF-8 whatever the locale.
TEST_F(status_run, writes_the_json_arrow_in_utf8_in_any_locale) {
  vc::write_sentinel(root(), "1.10.9");
  vc::process_command json = status_command({"status", "--session", "test-session", "--json"});
  // LC_ALL=C is the setting that turns the arrow of the text report into "->", so an arrow left
  // unchanged here shows that the JSON report does not follow the locale.
  json.env("LC_ALL", "C");
  const vc::RunOutput output = vc::run(json);
  ASSERT_TRUE(output.status.success()) << report_of(output);
  EXPECT_EQ(nlohmann::json::parse(output.stdout_bytes)["decision"]["message"],
            "would add a notice to perch test-vyr: 1.10.9 → 1.10.10, 1 step");
}

struct notice_case {
  std::string name;
  // Runs on a finished standard home and before the snapshot, so what it adds, a hook's notice for
  // instance, counts as the state that status must leave alone.
  std::function<void(const fs::path& root)> prepare;
  std::string session;
  std::string notice_line;  // the whole "notice:" line, or its start when ending in " ("
};

void PrintTo(const notice_case& row, std::ostream* out) {
  *out << row.name;
}

const std::vector<notice_case> notice_cases = {
    {"no_spool_yet", [](const fs::path&) {}, "test-session",
     "notice:     none in perch test-vyr\n"},
    {"a_session_without_a_perch", [](const fs::path&) {}, "other-session",
     "notice:     no perch to look in\n"},
    {"after_the_hooks_notice",
     [](const fs::path& root) {
       // Lets the real hook write the notice, so that the row covers the format the hook produces
       // and not one imitated by the test. It moves the home from 1.10.9 to 1.10.10, the two
       // versions expected in the line.
       const vc::RunOutput hook = vc::run(vc::hook_idle_command(root, "1.10.10")
                                              .stdin_payload(R"({"session_id":"test-session"})"));
       ASSERT_TRUE(hook.status.success()) << report_of(hook);
       // Exactly one row must exist, otherwise "last" in the report could mean a notice other than
       // the one this run of the hook made.
       ASSERT_EQ(vc::count_version_change_rows(root, "test-vyr"), 1);
     },
     "test-session", "notice:     last in perch test-vyr: 1.10.9 → 1.10.10 ("},
    // A notice whose body names neither version says so, rather than printing nothing.
    {"a_notice_that_names_no_versions",
     [](const fs::path& root) {
       // The body holds neither an old nor a new tag, so both versions are shown as "?". The line
       // still ends with the time, which comes from the row and not from its body.
       vc::create_spool(vc::spool_path(root, "test-vyr"));
       vc::execute(vc::spool_path(root, "test-vyr"),
                   "INSERT INTO messages(from_id, body) VALUES('version-change', 'no tags')");
     },
     "test-session", "notice:     last in perch test-vyr: ? → ? ("},
    {"a_FIFO_where_the_spool_belongs",
     [](const fs::path& root) {
       // The FIFO has no writer, so a plain open for reading would block. status has to recognise
       // the kind of file first, and then reports the problem in the notice line while still
       // exiting with 0.
       ASSERT_EQ(::mkfifo((root / "vyrery/test-vyr/spool.db").c_str(), 0600), 0);
     },
     "test-session",
     "notice:     cannot read the spool of perch test-vyr: {root}/vyrery/test-vyr/spool.db is "
     "a FIFO, not a regular file\n"},
};

// `vyr status --session ID` shows the last version-change notice in the session's perch, read
// only: the home, the spool and its absence included, is the same afterwards.
class status_last_notice : public status_run, public ::testing::WithParamInterface<notice_case> {};

// The line is compared in two ways: completely when the text is known in advance, or by its start,
// its end and its length when it holds the time of an insert.
TEST_P(status_last_notice, is_shown_from_the_sessions_perch_and_nothing_changes) {
  const notice_case& c = GetParam();
  vc::Sandbox sandbox;
  vc::write_standard_home(sandbox.root());
  c.prepare(sandbox.root());
  const vc::home_snapshot before = vc::snapshot_of(sandbox.root());

  vc::process_command command = status_command({"status", "--session", c.session});
  // Points status at this test's own home instead of the fixture's; CLAUDE_PLUGIN_ROOT still names
  // the fixture's root, where SetUp wrote a changelog. The UTF-8 locale fixes the arrow as "→",
  // the form used in notice_cases.
  command.env("QMX_HOME", sandbox.root().string()).env("LC_ALL", "C.UTF-8");
  const vc::RunOutput output = vc::run(command, {std::chrono::seconds(20)});

  ASSERT_TRUE(output.status.success()) << report_of(output);
  EXPECT_EQ(vc::snapshot_of(sandbox.root()), before) << "status changed the home";
  std::string expected = c.notice_line;
  // The table cannot know the sandbox's path, so it writes "{root}", six characters, which are
  // replaced here. Only the FIFO row has it; the others pass through unchanged.
  if (const std::size_t at = expected.find("{root}"); at != std::string::npos) {
    expected.replace(at, 6, sandbox.root().string());
  }
  // The newline in front makes sure that "notice:" starts a line, and at + 1 then skips it. The
  // text taken runs to the end of the output, so the comparisons below also require the notice to
  // be the last line.
  const std::size_t at = output.stdout_bytes.find("\nnotice:");
  ASSERT_NE(at, std::string::npos) << output.stdout_bytes;
  const std::string line = output.stdout_bytes.substr(at + 1);
  // After the common start must come a time such as "2026-12-16 10:21:33 UTC)" and a newline: 19 +
  // 5 + 1 = 25 more characters. Checking the length this way accepts any time without letting
  // extra text through.
  if (expected.ends_with(" (")) {
    // The time is SQLite's CURRENT_TIMESTAMP at the hook's insert.
    EXPECT_TRUE(line.starts_with(expected) && line.ends_with(" UTC)\n") &&
                line.size() == expected.size() + std::string("2026-12-16 10:21:33 UTC)\n").size())
        << line;
    // The decision and the notice fit a terminal of 80 columns, "→" being one.
    for (const std::string& text_line : vc::lines_of(output.stdout_bytes)) {
      // Other lines are left out because they may hold paths, whose length depends on where the
      // sandbox lies.
      if (!text_line.starts_with("decision:") && !text_line.starts_with("notice:")) continue;
      // Counts the bytes that begin a UTF-8 character. Continuation bytes have 10 as their top two
      // bits and are skipped: "→" is E2 86 92, where only E2 & 0xC0 differs from 0x80, so it
      // counts as one column although it has three bytes.
      const auto columns = std::ranges::count_if(
          text_line, [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; });
      EXPECT_LE(columns, 80) << text_line;
    }
  } else {
    EXPECT_EQ(line, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(spools, status_last_notice, ::testing::ValuesIn(notice_cases),
                         ::testing::PrintToStringParamName());

TEST_F(status_run, gives_the_last_notice_in_json) {
  vc::write_sentinel(root(), "1.10.9");
  // The hook must run first, as its notice is the thing reported. It also records 1.10.10, so the
  // decision in this report is a different one from that in the tests above; only last_notice is
  // looked at.
  ASSERT_TRUE(vc::run(vc::hook_idle_command(root(), "1.10.10")
                          .stdin_payload(R"({"session_id":"test-session"})"))
                  .status.success());
  const vc::RunOutput output =
      vc::run(status_command({"status", "--session", "test-session", "--json"}));
  ASSERT_TRUE(output.status.success()) << report_of(output);
  // Kept as a value and not as a reference, because the parsed document is a temporary that is
  // gone at the end of this statement.
  const nlohmann::json notice = nlohmann::json::parse(output.stdout_bytes)["last_notice"];
  EXPECT_EQ(notice["perch"], "test-vyr") << notice;
  EXPECT_EQ(notice["found"], true) << notice;
  EXPECT_EQ(notice["from_version"], "1.10.9") << notice;
  EXPECT_EQ(notice["to_version"], "1.10.10") << notice;
  // ISO 8601 in UTC, such as 2026-12-16T17:37:40Z.
  const std::string created_at = notice["created_at"].get<std::string>();
  // Ten characters of date, "T", eight of time and "Z" make 20, and index 10 is the place of the
  // "T". SQLite's own format has a space there and no "Z", so a timestamp passed on unconverted
  // fails.
  EXPECT_TRUE(created_at.size() == 20 && created_at[10] == 'T' && created_at.ends_with('Z') &&
              created_at.find(' ') == std::string::npos)
      << notice;
  EXPECT_TRUE(notice["problem"].is_null()) << notice;
}

TEST_F(status_run, reports_a_home_that_does_not_exist_yet_and_what_the_hook_would_do) {
  // Never created. Its parent, the fixture's root, does exist and holds a perch, so the report
  // must not fall back on what lies next to the home it was given.
  const fs::path missing = root() / "no-such-home";
  vc::process_command text = status_command({"status", "--session", "test-session"});
  text.env("QMX_HOME", missing.string());
  vc::process_command json = status_command({"status", "--session", "test-session", "--json"});
  json.env("QMX_HOME", missing.string());

  const vc::RunOutput text_output = vc::run(text);
  const vc::RunOutput json_output = vc::run(json);

  // A home that is not there yet is the normal state before a first run, so status describes it
  // and exits 0 with nothing on standard error.
  EXPECT_EQ(text_output.status.code, 0) << report_of(text_output);
  EXPECT_EQ(text_output.stderr_bytes, "");
  EXPECT_NE(
      text_output.stdout_bytes.find("home:       " + missing.string() + " (does not exist yet)\n"),
      std::string::npos)
      << report_of(text_output);
  // Two lines in one search string: the decision must directly follow the session it was made for.
  EXPECT_NE(text_output.stdout_bytes.find("session:    test-session\ndecision:   would do nothing: "
                                          "no perch is ready for session 'test-session'\n"),
            std::string::npos)
      << report_of(text_output);
  ASSERT_EQ(json_output.status.code, 0) << report_of(json_output);
  const nlohmann::json report = nlohmann::json::parse(json_output.stdout_bytes);
  EXPECT_EQ(report["home_problem"], "does not exist yet") << json_output.stdout_bytes;
  EXPECT_EQ(report["sentinel"]["state"], "missing") << json_output.stdout_bytes;
  EXPECT_EQ(report["decision"]["action"], "nothing") << json_output.stdout_bytes;
  EXPECT_EQ(report["decision"]["reason"], "no_perch") << json_output.stdout_bytes;
  // Checked after both runs, so neither the text nor the JSON report may have created the
  // directory.
  EXPECT_FALSE(fs::exists(missing));
}

struct relative_home_case {
  std::string name;
  // One string, not a list: it is pasted into a shell script and split into words there, so
  // "version-remind 1.10.9" becomes two arguments. It must not hold characters the shell would
  // treat specially.
  std::string args;
  int exit_code;
  std::string err;
};

void PrintTo(const relative_home_case& row, std::ostream* out) {
  *out << row.name;
}

// Only the common part. What follows differs by command: "; nothing done" for the hook, "; nothing
// written" for version-remind, and nothing for status, which would not have written in any case.
const std::string relative_home_refusal =
    "vyr: QMX_HOME '~/.qmx' is not an absolute path (no shell expands '~' in a hook "
    "configuration)";

// The refusal is the same for the three commands, but the hook still exits 0, where status and
// version-remind exit 1.
const relative_home_case relative_home_cases[] = {
    {"hook_idle", "hook-idle", 0, relative_home_refusal + "; nothing done\n"},
    {"status", "status --session test-session", 1, relative_home_refusal + "\n"},
    {"version_remind", "version-remind 1.10.9", 1, relative_home_refusal + "; nothing written\n"},
};

// A "~" in a JSON hook configuration reaches vyr unexpanded: every command refuses the relative
// home with one line and writes nothing into the working directory.
class relative_home : public status_run,
                      public ::testing::WithParamInterface<relative_home_case> {};

TEST_P(relative_home, is_refused_with_one_line_and_nothing_written) {
  const relative_home_case& c = GetParam();
  // A new, empty directory, so anything created from the relative path, for example one named "~",
  // would show up in it at the end.
  const fs::path workdir = root() / "host-working-directory";
  fs::create_directories(workdir);
  vc::process_command command;
  command.program = "sh";
  // The word after the script becomes $0, so the directory is "$1" and the tool "$2", both quoted
  // against spaces in their paths. cd takes effect before exec, so the tool's path must not be a
  // relative one, which would then be looked up from the new directory.
  command.args = {"-c", "cd \"$1\" && exec \"$2\" " + c.args, "sh", workdir.string(),
                  vc::locate_tool().program};
  // Set directly in the environment of the child. The shell does not expand a "~" inside a
  // variable it inherits, so vyr gets the two characters "~/" as they are.
  command.env("QMX_HOME", "~/.qmx")
      .env("QMX_OVERRIDE_PKG_VERSION", "1.10.10")
      .env_remove("VYR_ECHO_COMMUNE")
      .stdin_payload(R"({"session_id":"test-session"})");
  const vc::RunOutput output = vc::run(command);
  EXPECT_EQ(output.status.code, c.exit_code) << report_of(output);
  EXPECT_EQ(output.stdout_bytes, "");
  EXPECT_EQ(output.stderr_bytes, c.err);
  EXPECT_TRUE(fs::is_empty(workdir)) << "something was written into the working directory";
}

INSTANTIATE_TEST_SUITE_P(commands, relative_home, ::testing::ValuesIn(relative_home_cases),
                         ::testing::PrintToStringParamName());

// What the hook prints from its environment is escaped: one line, whatever the value holds.
TEST(vyr_hook_idle, escapes_the_home_it_refuses) {
  vc::process_command hook = vyr({"hook-idle"});
  // Holds a line break and an escape byte, which on a terminal would split the message and clear
  // the screen. In the expected line they are the visible texts \n and \x1b, and the remark about
  // "~" is absent because the value does not start with one.
  hook.env("QMX_HOME", "home\n\x1b[2J").stdin_payload(R"({"session_id":"test-session"})");
  const vc::RunOutput output = vc::run(hook);
  EXPECT_EQ(output.status.code, 0) << report_of(output);
  EXPECT_EQ(output.stderr_bytes,
            "vyr: QMX_HOME 'home\\n\\x1b[2J' is not an absolute path; nothing done\n");
}

// action and reason are compared with the JSON report, text_line with the text report, and action
// once more with what the hook does afterwards.
struct permission_case {
  std::string name;
  std::function<void(const fs::path& root)> arrange;
  std::string action;
  std::string reason;
  std::string text_line;  // a line of the text report; "{root}" stands for the home's path
};

void PrintTo(const permission_case& row, std::ostream* out) {
  *out << row.name;
}

// The rows differ in how far the lack of permission reaches: an unreadable sentinel stops the
// hook, while a home that cannot be listed and foreign perches that cannot be opened leave it able
// to add its notice.
const std::vector<permission_case> permission_cases = {
    {"sentinel_readable_only_by_another_user",
     [](const fs::path& root) {
       // Both steps are needed: the file gets another owner and group, and its mode then allows
       // that owner alone (0600). Without its capabilities root is just another user here and is
       // refused.
       const fs::path sentinel = vc::sentinel_path(root);
       ASSERT_EQ(::chown(sentinel.c_str(), other_user_id, other_user_id), 0);
       fs::permissions(sentinel, fs::perms::owner_read | fs::perms::owner_write);
     },
     "nothing", "unreadable_sentinel",
     "sentinel:   unreadable: permission denied\n            {root}/last-seen-version.json"},
    // Search without list: every file the hook needs, the prepared sentinel among them, is
    // reached by its name.
    {"home_searchable_but_not_listable",
     [](const fs::path& root) { fs::permissions(root, fs::perms(0311)); }, "add_notice",
     "version_changed",
     "decision:   would add a notice to perch test-vyr: 1.10.9 → 1.10.10, 1 step"},
    {"perch_directories_that_cannot_be_read",
     [](const fs::path& root) {
       // Each perch is complete before its permissions are taken away, so being unreadable is the
       // only thing wrong with it. status must list these two as not ready and still choose
       // test-vyr for the session.
       for (const char* name : {"locked-a", "locked-b"}) {
         vc::make_perch(root, name);
         fs::permissions(vc::perch_path(root, name), fs::perms::none);
       }
     },
     "add_notice", "version_changed",
     "  locked-a: no session, not ready (cannot open: permission denied)"},
};

// Status and the hook run as root without the capabilities that read and write past permission
// bits, so the permissions below bind them while the root-owned home stays theirs (and so do
// sanitizer logs). Status reports, in text and JSON, what the hook then does.
class status_where_permissions_bind : public status_run,
                                      public ::testing::WithParamInterface<permission_case> {};

// The order matters: both reports are made first and the home is compared with its snapshot, and
// only then does the hook run, since it is the step that may change the files.
TEST_P(status_where_permissions_bind, reports_what_the_hook_then_does) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  if (!vc::permissions_bind()) GTEST_SKIP() << vc::permissions_do_not_bind_reason();
  const permission_case& c = GetParam();
  const vc::Sandbox sandbox;
  const fs::path& home = sandbox.root();
  vc::write_standard_home(home);
  c.arrange(home);
  // Points a command at this test's home and then takes away the capabilities that pass permission
  // bits. The process keeps its user, so the root-owned files still belong to it. Both status runs
  // and the hook go through here, otherwise they could come to different decisions.
  const auto as_user = [&home](vc::process_command command) {
    command.env("QMX_HOME", home.string()).env("CLAUDE_PLUGIN_ROOT", home.string());
    return vc::without_permission_override(std::move(command));
  };
  // The snapshot is taken by the test process, which keeps its capabilities.
  const vc::home_snapshot before = vc::snapshot_of(home);

  const vc::RunOutput text =
      vc::run(as_user(status_command({"status", "--session", "test-session"})));
  const vc::RunOutput json =
      vc::run(as_user(status_command({"status", "--session", "test-session", "--json"})));

  EXPECT_EQ(vc::snapshot_of(home), before) << "status changed the home";
  ASSERT_EQ(text.status.code, 0) << report_of(text);
  // The added newline requires the expected text to reach the end of its line. In the sentinel row
  // it spans two lines, the problem and below it the path.
  const std::string line = vc::replace_all(c.text_line, "{root}", home.string()) + '\n';
  EXPECT_NE(text.stdout_bytes.find(line), std::string::npos)
      << "expected the line: " << line << report_of(text);
  ASSERT_EQ(json.status.code, 0) << report_of(json);
  const nlohmann::json report = nlohmann::json::parse(json.stdout_bytes);
  EXPECT_EQ(report["decision"]["action"], c.action) << json.stdout_bytes;
  EXPECT_EQ(report["decision"]["reason"], c.reason) << json.stdout_bytes;
  // Ties the two formats together: the message from the JSON must appear word for word in the text
  // report, so they cannot describe different decisions.
  EXPECT_NE(text.stdout_bytes.find(report["decision"]["message"].get<std::string>()),
            std::string::npos)
      << "text and JSON disagree: " << text.stdout_bytes << json.stdout_bytes;

  // The hook, run the same way, does what status said it would.
  const vc::RunOutput hook = vc::run(as_user(
      vc::hook_idle_command(home, "1.10.10").stdin_payload(R"({"session_id":"test-session"})")));
  ASSERT_TRUE(hook.status.success()) << report_of(hook);
  EXPECT_EQ(hook.stdout_bytes, "");
  // Turns the announced action into a number of notices: one for add_notice, none for nothing. The
  // spool starts without any in this home.
  EXPECT_EQ(vc::count_version_change_rows(home, "test-vyr"), c.action == "add_notice" ? 1 : 0)
      << "status said " << c.action << "; " << report_of(hook);
  const std::string sentinel_name(vc::sentinel_file_name);
  if (c.action == "nothing") {
    // Compares the sentinel alone and not the whole home, because the hook, unlike status, is
    // allowed to write. at() throws if the file has gone, so a removed sentinel cannot pass as an
    // unchanged one.
    EXPECT_EQ(vc::snapshot_of(home).at(sentinel_name), before.at(sentinel_name))
        << "status said " << c.action;
  } else {
    const std::optional<std::string> after = vc::sentinel_bytes(home);
    ASSERT_TRUE(after.has_value()) << "status said " << c.action;
    EXPECT_NE(after->find("1.10.10"), std::string::npos) << *after;
  }
  // Gives the owner full access again; the row with mode 0311 had taken away the right to list the
  // directory.
  fs::permissions(home, fs::perms(0700));
}

INSTANTIATE_TEST_SUITE_P(homes, status_where_permissions_bind,
                         ::testing::ValuesIn(permission_cases),
                         ::testing::PrintToStringParamName());

// The host writes the whole payload before it reads the hook's exit: a payload over the limit is
// read to its end, so the host's write ends normally instead of in a broken pipe, and an endless
// one is left after a bounded amount.
struct payload_case {
  std::string name;
  std::string writer;  // a shell command writing the payload
  // The complete content of the file in which the shell notes how the writer ended, newline
  // included.
  std::string writer_status;
  std::string diagnostic;
  bool echo_commune = false;  // the guard that makes the hook look at nothing
};

void PrintTo(const payload_case& row, std::ostream* out) {
  *out << row.name;
}

// 524288 bytes are half a MiB, below the limit but more than a Linux pipe holds by default, so the
// writer ends normally only if the hook reads even under the guard. 3145728 bytes are 3 MiB: over
// 1 MiB, yet within the 64 MiB the hook goes on reading. The endless writer passes that bound too,
// and a shell reports death by signal 13 (SIGPIPE) as 128 + 13 = 141.
const payload_case payload_cases[] = {
    {"half_a_MiB_under_the_echo_commune_guard", "head -c 524288 /dev/zero", "writer exit 0\n", "",
     true},
    {"three_MiB", "head -c 3145728 /dev/zero", "writer exit 0\n",
     "vyr: hook payload is larger than 1 MiB; nothing done\n"},
    // yes dies of the broken pipe once the hook has left it.
    {"endless", "yes", "writer exit 141\n",
     "vyr: hook payload is larger than 1 MiB and did not end within 64 MiB; stopped reading; "
     "nothing done\n"},
};

class hook_idle_payload_size : public ::testing::TestWithParam<payload_case> {};

// Looks at the pipe from both sides: the hook's exit code and message come from the run, and the
// fate of the writer from the file it leaves behind.
TEST_P(hook_idle_payload_size, reads_an_oversized_payload_to_its_end_and_leaves_an_endless_one) {
  const payload_case& c = GetParam();
  const vc::Sandbox sandbox;
  vc::process_command command;
  // A real pipeline is needed here, because the writer's own end is part of the result. The exit
  // status of a pipeline is that of its last command, so the run reports the hook's code, and "$?"
  // inside the braces is the writer's.
  command.program = "sh";
  // The writer's exit status goes to a file; the hook's streams are the run's.
  command.args = {"-c",
                  "{ " + c.writer + "; echo \"writer exit $?\" > \"$2\"; } | \"$1\" hook-idle",
                  "sh", vc::locate_tool().program, (sandbox.root() / "writer").string()};
  command.env("QMX_HOME", sandbox.root().string());
  // The variable is set or removed in both branches, so a value inherited from the environment of
  // the tests cannot decide which path the hook takes.
  if (c.echo_commune) {
    command.env("VYR_ECHO_COMMUNE", "1");
  } else {
    command.env_remove("VYR_ECHO_COMMUNE");
  }
  const vc::RunOutput output = vc::run(command);
  EXPECT_EQ(output.status.code, 0) << report_of(output);
  EXPECT_EQ(output.stdout_bytes, "");
  // Compared exactly. Under the guard it must be empty although the payload, zero bytes only, is
  // no JSON: the input is read but not judged.
  EXPECT_EQ(output.stderr_bytes, c.diagnostic);
  // "(none)" stands in when the file is missing, so a writer that never got to note its status
  // fails with a readable difference.
  EXPECT_EQ(vc::read_text_file(sandbox.root() / "writer").value_or("(none)"), c.writer_status);
}

INSTANTIATE_TEST_SUITE_P(payloads, hook_idle_payload_size, ::testing::ValuesIn(payload_cases),
                         ::testing::PrintToStringParamName());

}  // namespace
