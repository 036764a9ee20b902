// The suite against a tool that never finishes: a run timeout fails the case and leaves nothing
// running; SIGTERM, SIGINT and SIGHUP end the suite by that signal, with the tool's whole process
// group killed and every sandbox removed.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_environment.hpp"
#include "child_process.hpp"
#include "fd_io.hpp"
#include "file_io.hpp"
#include "suite_invocation.hpp"
#include "suite_report.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// Reports its own pid and that of a child it starts, writes a little, then waits for the child,
// which sleeps far longer than any test here. With FIRST_RUN_FAILS naming a file not there yet,
// the first run creates it and exits 3 instead.
constexpr std::string_view hung_tool_script =
    R"(if [ -n "$FIRST_RUN_FAILS" ] && [ ! -e "$FIRST_RUN_FAILS" ]; then
  : > "$FIRST_RUN_FAILS"
  exit 3
fi
echo $$ >> "$HUNG_TOOL_PIDS"
sleep 600 &
echo $! >> "$HUNG_TOOL_PIDS"
printf 'partial out\n'
printf 'partial err\n' >&2
wait
)";

std::vector<pid_t> pids_in(const fs::path& file) {
  std::vector<pid_t> pids;
  std::istringstream lines(vc::read_file(file).value_or(""));
  for (pid_t pid = 0; lines >> pid;) pids.push_back(pid);
  return pids;
}

// A process killed at the suite's end may still be on its way out for a moment.
bool process_gone(pid_t pid) {
  return vc::process_ended_within(pid, 10s);
}

// A stand-in that hangs, and the file where its processes note their pids.
class hung_tool : public ::testing::Test {
 protected:
  void TearDown() override {
    // Whatever the suite failed to kill must not outlive the test.
    for (const pid_t pid : pids_in(pid_file_)) {
      if (!process_gone(pid)) ::kill(pid, SIGKILL);
    }
  }

  selftest::environment_changes tool_environment() const {
    return {{"VYR_BIN", script_.native()}, {"HUNG_TOOL_PIDS", pid_file_.native()}};
  }

  // The first tool run fails at once; the later ones hang.
  selftest::environment_changes first_run_failing() const {
    selftest::environment_changes environment = tool_environment();
    environment.emplace_back("FIRST_RUN_FAILS", (directory_.path() / "first-run").native());
    return environment;
  }

  // Both processes of the stand-in have started, within the limit.
  bool tool_started(std::chrono::seconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pids_in(pid_file_).size() < 2) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  void expect_tool_gone() const {
    const std::vector<pid_t> pids = pids_in(pid_file_);
    EXPECT_EQ(pids.size(), 2u) << "the stand-in and its child both started";
    for (const pid_t pid : pids) EXPECT_TRUE(process_gone(pid)) << "process " << pid << " lives";
  }

 private:
  vc::temp_dir directory_{"hung-tool", "stand-in directory"};
  fs::path script_ = selftest::write_stand_in(directory_.path(), "hung-vyr", hung_tool_script);
  fs::path pid_file_ = directory_.path() / "pids";
};

struct timeout_row {
  std::string label;
  std::vector<std::string> arguments;
  selftest::environment_changes environment;
  bool without_pidfd = false;  // where pidfd_open is refused: the limit holds all the same
};

void PrintTo(const timeout_row& row, std::ostream* out) {
  *out << row.label;
}

class suite_run_timeout : public hung_tool, public ::testing::WithParamInterface<timeout_row> {};

TEST_P(suite_run_timeout, kills_the_hung_run_and_fails_its_case_with_what_it_wrote) {
  const timeout_row& row = GetParam();
  std::vector<std::string> arguments = row.arguments;
  arguments.insert(arguments.end(), {"--exact", "version_remind_rollback_round_trip"});
  selftest::environment_changes environment = tool_environment();
  environment.insert(environment.end(), row.environment.begin(), row.environment.end());
  const selftest::suite_run run =
      row.without_pidfd ? selftest::run_suite_under(WITHOUT_PIDFD_PATH, arguments, environment)
                        : selftest::run_suite(arguments, environment);
  if (row.without_pidfd && run.output.status.code == 77) {
    GTEST_SKIP() << "pidfd_open cannot be refused here: " << run.output.stderr_bytes;
  }
  const std::string& out = run.output.stdout_bytes;
  SCOPED_TRACE("suite stdout:\n" + out);
  const selftest::suite_report report = selftest::parse_report(out);

  EXPECT_EQ(report.named("FAILED"), std::vector<std::string>{"version_remind_rollback_round_trip"});
  const std::string block = report.outputs.contains("version_remind_rollback_round_trip")
                                ? report.outputs.find("version_remind_rollback_round_trip")->second
                                : "";
  EXPECT_THAT(block, HasSubstr("vyr version-remind subprocess: vyr version-remind 1.10.9 did not "
                               "finish within 2 s"));
  EXPECT_THAT(block, HasSubstr("  stdout: \"partial out\\n\" (12 bytes)\n"));
  EXPECT_THAT(block, HasSubstr("  stderr: \"partial err\\n\" (12 bytes)\n"));
  EXPECT_EQ(run.output.status.text(), "exit status: 101");
  expect_tool_gone();
  EXPECT_THAT(run.left_behind, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    limits, suite_run_timeout,
    ::testing::Values(timeout_row{"option", {"--run-timeout", "2"}, {}},
                      timeout_row{"environment", {}, {{"VYR_RUN_TIMEOUT", "2"}}},
                      timeout_row{"option_over_environment",
                                  {"--run-timeout", "2"},
                                  {{"VYR_RUN_TIMEOUT", "600"}}},
                      timeout_row{"without_pidfd", {"--run-timeout", "2"}, {}, true}),
    ::testing::PrintToStringParamName());

class suite_interrupted : public hung_tool, public ::testing::WithParamInterface<int> {};

// One case fails first and its sandbox is kept (--keep-sandbox); the next one hangs. The signal
// removes both sandboxes: a kept sandbox outlives only a run that ends on its own.
TEST_P(suite_interrupted, kills_the_tool_removes_the_sandboxes_and_report_and_ends_by_the_signal) {
  const int signal_number = GetParam();
  const vc::temp_dir tmpdir("suite-tmpdir", "TMPDIR");
  // An earlier, green report where this run writes its own.
  const vc::temp_dir reports("suite-reports", "report directory");
  const fs::path report = reports.path() / "report.xml";
  const std::string green = R"(<testsuites tests="1" failures="0" errors="0"/>)";
  vc::write_file(report, green);
  std::vector<std::string> arguments{selftest::suite_path(),
                                     "--keep-sandbox",
                                     "--exact",
                                     "first_install_silent_writes_sentinel",
                                     "sentinel_equal_no_emit",
                                     "--gtest_output=xml:" + report.native()};
  std::vector<std::string> environment =
      vc::child_environment(selftest::suite_environment(tmpdir.path(), first_run_failing()));
  const std::vector<char*> argv = vc::c_string_array(arguments);
  const std::vector<char*> envp = vc::c_string_array(environment);
  const vc::unique_fd discard(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  ASSERT_GE(discard.get(), 0);

  vc::child_process suite = vc::child_process::start(
      selftest::suite_path(), argv.data(), envp.data(),
      {.streams = {.input = -1, .output = discard.get(), .errors = discard.get()}});
  ASSERT_TRUE(tool_started(30s)) << "the stand-in never started";
  ASSERT_THAT(selftest::directory_entries(tmpdir.path()), ::testing::SizeIs(2))
      << "the failed case's sandbox is kept, the hung case's exists while the tool hangs";

  ::kill(suite.pid(), signal_number);
  ASSERT_TRUE(suite.ended_by(std::chrono::steady_clock::now() + 10s))
      << "the suite still runs 10 s after the signal";
  const vc::exit_status ended_by_the_signal{.code = -1, .signal = signal_number};
  EXPECT_EQ(suite.wait().text(), ended_by_the_signal.text());
  expect_tool_gone();
  EXPECT_THAT(selftest::directory_entries(tmpdir.path()), IsEmpty());
  EXPECT_FALSE(fs::exists(report)) << "the interrupted run left a report behind: "
                                   << vc::read_file(report).value_or("(unreadable)");
}

INSTANTIATE_TEST_SUITE_P(signals, suite_interrupted, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string("SIG") + ::sigabbrev_np(info.param);
                         });

}  // namespace
