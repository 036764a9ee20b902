/*
 * Runs real child processes through vc::run and compares the RunOutput, or the exception thrown,
 * with what the child was told to do. Most tests start a probe program whose first argument picks
 * its behaviour; the group kill test uses /bin/sh because it needs a grandchild. Payloads, endings
 * and environment changes are tables whose rows each become a test named by their label.
 */
#include "process_run.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "file_io.hpp"
#include "probe_output.hpp"
#include "scoped_env.hpp"

namespace {

using vc::testing::parse_probe_report;
using vc::testing::probe_command;

// Cycles through 26 letters from first: pattern(28, 'a') is "a" to "z" followed by "ab". It has to
// match what the probe's write-both mode emits on each stream, 'a' for stdout and 'A' for stderr.
std::string pattern(std::size_t size, char first) {
  std::string bytes;
  bytes.reserve(size);
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(first + i % 26);
  return bytes;
}

TEST(process_run, drains_mebibytes_on_both_streams_at_once) {
  // Far more than a pipe holds, so a runner that read one stream to its end before touching the
  // other could deadlock with a child blocked on the second.
  constexpr std::size_t size = 5 * 1024 * 1024;
  const auto output = vc::run(probe_command({"write-both", std::to_string(size)}));
  EXPECT_EQ(output.status.text(), "exit status: 0");
  ASSERT_EQ(output.stdout_bytes.size(), size);
  ASSERT_EQ(output.stderr_bytes.size(), size);
  // Comparing inside EXPECT_TRUE keeps megabytes of data out of the failure message, which
  // EXPECT_EQ would print.
  EXPECT_TRUE(output.stdout_bytes == pattern(size, 'a')) << "stdout bytes differ";
  EXPECT_TRUE(output.stderr_bytes == pattern(size, 'A')) << "stderr bytes differ";
}

struct payload_row {
  std::string label;
  std::optional<std::string> payload;
};

// PrintToStringParamName builds the test name from this output, so labels must be unique and hold
// only letters, digits and underscores.
void PrintTo(const payload_row& row, std::ostream* out) {
  *out << row.label;
}

class process_run_payload : public ::testing::TestWithParam<payload_row> {};

TEST_P(process_run_payload, reaches_standard_input_byte_for_byte) {
  const std::optional<std::string>& payload = GetParam().payload;
  auto command = probe_command({"echo-stdin"});
  command.payload = payload;
  const auto output = vc::run(command);
  EXPECT_TRUE(output.status.success()) << output.status.text();
  // No payload and an empty payload expect the same result: the child meets end of file at once
  // and echoes nothing.
  EXPECT_TRUE(output.stdout_bytes == payload.value_or("")) << "stdout differs from the payload";
}

// The explicit length 9 keeps the whole binary row; built from the bare literal, the string would
// stop at the NUL after "bin".
INSTANTIATE_TEST_SUITE_P(
    payloads, process_run_payload,
    ::testing::Values(payload_row{"json_object", "{\"session_id\":\"test-session\"}"},
                      payload_row{"empty_object", "{}"}, payload_row{"empty", ""},
                      payload_row{"nul_and_high_bytes", std::string("bin\0ary\xff\n", 9)},
                      payload_row{"one_mebibyte", std::string(1024 * 1024, 'p')},
                      payload_row{"none", std::nullopt}),
    ::testing::PrintToStringParamName());

TEST(process_run, child_that_exits_without_reading_a_big_payload_completes) {
  // Far beyond the pipe buffer: the writer meets EPIPE, which must neither kill nor fail the run.
  const auto output =
      vc::run(probe_command({"exit", "0"}).stdin_payload(std::string(16 * 1024 * 1024, 'x')));
  EXPECT_TRUE(output.status.success()) << output.status.text();
}

TEST(process_run, child_starts_with_default_signal_handling) {
  // The suite ignores SIGPIPE and a harness thread may block signals; the tool sees neither.
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  sigset_t previous;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &previous), 0);
  // Must run between blocking and restoring: a child inherits the signal mask of the thread that
  // starts it, so without a reset it would begin with SIGUSR1 blocked.
  const auto output = vc::run(probe_command({"signals"}));
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  EXPECT_EQ(output.stdout_bytes, "sigpipe=default\nblocked=\n");
}

// A normal exit has its status in code and 0 in signal; a death by signal has -1 in code and the
// number in signal. So "exit 101" gives 101 and 0, while "kill-self 15" gives -1 and 15.
struct ending_row {
  std::string label;
  std::vector<std::string> args;
  int code;
  int signal;
  bool success;
  std::string text;
};

void PrintTo(const ending_row& row, std::ostream* out) {
  *out << row.label;
}

class process_run_ending : public ::testing::TestWithParam<ending_row> {};

TEST_P(process_run_ending, is_reported_as_the_child_ended) {
  const ending_row& row = GetParam();
  const auto output = vc::run(probe_command(row.args));
  EXPECT_EQ(output.status.code, row.code);
  EXPECT_EQ(output.status.signal, row.signal);
  EXPECT_EQ(output.status.success(), row.success);
  EXPECT_EQ(output.status.text(), row.text);
  EXPECT_EQ(output.stdout_bytes, "");
  EXPECT_EQ(output.stderr_bytes, "");
}

INSTANTIATE_TEST_SUITE_P(
    endings, process_run_ending,
    ::testing::Values(
        ending_row{"exit_0", {"exit", "0"}, 0, 0, true, "exit status: 0"},
        ending_row{"exit_1", {"exit", "1"}, 1, 0, false, "exit status: 1"},
        ending_row{"exit_101", {"exit", "101"}, 101, 0, false, "exit status: 101"},
        ending_row{"SIGKILL", {"kill-self", "9"}, -1, 9, false, "signal: 9 (SIGKILL)"},
        ending_row{"SIGTERM", {"kill-self", "15"}, -1, 15, false, "signal: 15 (SIGTERM)"},
        ending_row{"SIGABRT", {"kill-self", "6"}, -1, 6, false, "signal: 6 (SIGABRT)"}),
    ::testing::PrintToStringParamName());

TEST(process_run, arguments_pass_unchanged) {
  // The empty word and the one with a space would be lost or split if the command line went
  // through a shell. The probe reports its mode word too, so "report" belongs to the expected
  // list.
  const std::vector<std::string> args = {"report", "two words", "", "caf\xc3\xa9", "--flag=1"};
  const auto report = parse_probe_report(vc::run(probe_command(args)).stdout_bytes);
  EXPECT_EQ(report.args, args);
}

using change = std::pair<std::string, std::optional<std::string>>;

// In seen, nullopt means the child has no such variable, while an empty string means it is set but
// empty.
struct environment_row {
  std::string label;
  std::vector<change> changes;
  std::optional<std::string> seen;
};

void PrintTo(const environment_row& row, std::ostream* out) {
  *out << row.label;
}

// The paired rows differ only in order, which shows that the last change wins. The name in
// other_name_untouched begins with the tested name, so a removal that compared only the common
// prefix would drop the wrong variable.
const environment_row environment_rows[] = {
    {"no_change_inherits", {}, "inherited"},
    {"removed", {{"VC_PROBE_VARIABLE", std::nullopt}}, std::nullopt},
    {"removed_then_set", {{"VC_PROBE_VARIABLE", std::nullopt}, {"VC_PROBE_VARIABLE", "1"}}, "1"},
    {"set_then_removed",
     {{"VC_PROBE_VARIABLE", "1"}, {"VC_PROBE_VARIABLE", std::nullopt}},
     std::nullopt},
    {"set_twice", {{"VC_PROBE_VARIABLE", "first"}, {"VC_PROBE_VARIABLE", "second"}}, "second"},
    {"other_name_untouched", {{"VC_PROBE_VARIABLE_2", std::nullopt}}, "inherited"},
    {"empty_value_kept_apart_from_removal", {{"VC_PROBE_VARIABLE", ""}}, ""},
};

class process_run_environment : public ::testing::TestWithParam<environment_row> {};

TEST_P(process_run_environment, changes_apply_in_order_over_the_inherited_ones) {
  // Set before the run so that the child has a value to inherit, and still in force for the getenv
  // check below, which shows that changes reach the child only.
  const vc::scoped_env inherited("VC_PROBE_VARIABLE", "inherited");
  auto command = probe_command({"report"});
  command.env_changes = GetParam().changes;
  const auto report = parse_probe_report(vc::run(command).stdout_bytes);
  EXPECT_EQ(report.variable("VC_PROBE_VARIABLE"), GetParam().seen);
  EXPECT_STREQ(std::getenv("VC_PROBE_VARIABLE"), "inherited") << "the test's own value changed";
}

INSTANTIATE_TEST_SUITE_P(changes, process_run_environment, ::testing::ValuesIn(environment_rows),
                         ::testing::PrintToStringParamName());

TEST(process_run, program_that_cannot_start_is_an_error) {
  auto command = probe_command({});
  command.program = "/nonexistent/version_changelog/vyr";
  try {
    vc::run(command);
    FAIL() << "run started " << command.program;
  } catch (const std::system_error& error) {
    // A failed start must surface as an exception carrying the system's error, not as a completed
    // run with a status such as a shell's 127.
    EXPECT_STREQ(error.what(),
                 "cannot start \"/nonexistent/version_changelog/vyr\": No such file or directory");
  }
}

}  // namespace

namespace {

TEST(process_run_limit, kills_the_whole_group_past_the_limit_and_keeps_what_it_wrote) {
  // The shell starts a grandchild that would hold the output pipes open for a minute.
  vc::process_command command;
  command.program = "/bin/sh";
  // The shell prints the background sleep's pid on stdout, writes "partial" to stderr, then waits
  // past the limit. Killing the shell alone would leave sleep holding both pipes, and draining
  // them to end of file would take the full minute.
  command.args = {"-c", "sleep 60 & echo $!; printf partial >&2; wait"};
  try {
    vc::run(command, {.timeout = std::chrono::seconds(1)});
    FAIL() << "the run finished";
  } catch (const vc::run_timed_out& timeout) {
    EXPECT_STREQ(timeout.what(), "did not finish within 1 s");
    EXPECT_EQ(timeout.limit, std::chrono::seconds(1));
    // This is the status of the shell, the group's leader, and not that of the sleep.
    EXPECT_EQ(timeout.partial.status.text(), "signal: 9 (SIGKILL)");
    EXPECT_EQ(timeout.partial.stderr_bytes, "partial");
    const std::string grandchild =
        timeout.partial.stdout_bytes.substr(0, timeout.partial.stdout_bytes.find('\n'));
    // Checked first because std::stoi throws on an empty string.
    ASSERT_FALSE(grandchild.empty());
    // The sleep is the shell's child, not this process's, so its end is checked by pid and given
    // up to 10 seconds to show.
    EXPECT_TRUE(vc::process_ended_within(std::stoi(grandchild), std::chrono::seconds(10)))
        << "grandchild " << grandchild << " lives";
  }
}

// A limit that is set but not reached must change neither the status nor the captured output.
TEST(process_run_limit, a_run_within_the_limit_is_an_ordinary_run) {
  const auto output = vc::run(probe_command({"echo-stdin"}).stdin_payload("{}"),
                              {.timeout = std::chrono::seconds(60)});
  EXPECT_EQ(output.status.text(), "exit status: 0");
  EXPECT_EQ(output.stdout_bytes, "{}");
}

}  // namespace
