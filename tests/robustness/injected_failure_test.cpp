// System calls that fail in ways the machine rarely shows, injected into the built executable
// with strace: a lock failure other than "busy", no getrandom (as under some seccomp profiles),
// a full home, a sentinel that cannot be cleared and failed or unsupported directory flushes.
// Each failure is reported on one "vyr: " line, never spun on (the run has a limit) and never
// papered over; what is no failure is not reported at all.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "call_count_injection.hpp"
#include "hook_home.hpp"
#include "perch_fixtures.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "sentinel_reader.hpp"
#include "spool_probes.hpp"
#include "standard_home.hpp"
#include "strace_injection.hpp"
#include "text_replace.hpp"
#include "tool_commands.hpp"

namespace robustness {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct injected_failure {
  std::string label;
  std::string call;
  std::string injection;
  bool remind;  // version-remind 1.10.8 instead of a hook run
  int exit_code;
  std::string stderr_line;  // {home} stands for the home's path
  const char* recorded;     // the version the sentinel records afterwards
  int notices;              // in the perch afterwards
};

void PrintTo(const injected_failure& row, std::ostream* out) {
  *out << row.label;
}

const injected_failure injected_failures[] = {
    {"lock_failure_other_than_busy", "flock", "error=ENOLCK", false, 0,
     "vyr: cannot lock {home}/last-seen-version.json.lock: no locks available\n", "1.10.9", 0},
    // The new sentinel's write id is drawn before the notice, so no notice goes out without it.
    {"no_getrandom", "getrandom", "error=ENOSYS", false, 0,
     "vyr: cannot draw a random id: function not implemented\n", "1.10.9", 0},
    // The sentinel is in place once the directory flush runs: said, but not a failure.
    {"failed_directory_flush", "fsync", "error=EIO:when=2", true, 0,
     "vyr: version-remind: version 1.10.8 recorded, but it may not survive a power loss: cannot "
     "flush directory "
     "{home}: input/output error\n",
     "1.10.8", 0},
    // A file system that cannot flush a directory (EINVAL) changed the sentinel in place: no
    // failure, after version-remind as after the hook.
    {"directory_flush_unsupported_after_remind", "fsync", "error=EINVAL:when=2", true, 0, "",
     "1.10.8", 0},
    {"directory_flush_unsupported_after_the_hook", "fsync", "error=EINVAL:when=2", false, 0, "",
     "1.10.10", 1},
    // The hook's first write(2) is the prepared sentinel's (SQLite writes with pwrite64): a home
    // whose file system is full, while the spool could still grow, gets no notice.
    {"home_full", "write", "error=ENOSPC:when=1", false, 0,
     "vyr: version-change notice 1.10.9 -> 1.10.10 for perch test-vyr not written, sentinel left "
     "as it was: cannot write {home}/.last-seen-version.json.vyr-tmp: no space left on device\n",
     "1.10.9", 0},
    // The second rename clears the delivered notice from the sentinel.
    {"sentinel_not_cleared_after_delivery", "rename", "error=EACCES:when=2", false, 0,
     "vyr: version-change notice 1.10.9 -> 1.10.10 for perch test-vyr delivered, but the sentinel "
     "still records it: cannot rename {home}/.last-seen-version.json.vyr-tmp to "
     "{home}/last-seen-version.json: permission denied; a later run clears it\n",
     "1.10.10", 1},
};

class injected_failure_run : public ::testing::TestWithParam<injected_failure> {};

TEST_P(injected_failure_run, is_reported_once_and_never_spun_on) {
  SKIP_UNLESS_STRACE_INJECTS();
  const injected_failure& row = GetParam();
  // A failure injected at the n-th call needs vyr's own count of that call.
  if (row.injection.find("when=") != std::string::npos) {
    SKIP_UNLESS_CALL_COUNTS_ARE_VYRS_OWN();
  }
  const vc::Sandbox sandbox;
  const fs::path& root = sandbox.root();
  vc::write_standard_home(root);
  vc::process_command command =
      row.remind
          ? vc::version_remind_command(root, "1.10.8")
          : vc::hook_idle_command(root, tool_version).stdin_payload(std::string(standard_payload));
  // Only the call named is traced, so that strace's count of it is the one `when=` means.
  command = robustness::under_strace(
      command, {"trace=" + row.call, "inject=" + row.call + ":" + row.injection});

  const std::optional<std::string> sentinel_before = vc::sentinel_bytes(root);

  const vc::RunOutput output = vc::run(command, {.timeout = 20s});

  EXPECT_EQ(output.status.text(), "exit status: " + std::to_string(row.exit_code));
  EXPECT_EQ(output.stdout_bytes, "");
  EXPECT_EQ(output.stderr_bytes, vc::replace_all(row.stderr_line, "{home}", root.string()));
  EXPECT_EQ(recorded_version(vc::sentinel_bytes(root)), std::string(row.recorded));
  EXPECT_EQ(vc::count_version_change_rows(root, standard_perch), row.notices);
  if (std::string(row.recorded) == old_version) {
    EXPECT_EQ(vc::sentinel_bytes(root), sentinel_before) << "the sentinel must be left as it was";
  }
  EXPECT_EQ(sentinel_temporaries(root), std::vector<std::string>{})
      << "no temporary sentinel may be left behind";
}

INSTANTIATE_TEST_SUITE_P(calls, injected_failure_run, ::testing::ValuesIn(injected_failures),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace robustness
