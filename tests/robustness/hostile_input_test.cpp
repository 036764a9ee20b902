// Every hostile input ends with exit 0, nothing on stdout, no crash and no torn file; where the
// notice could not be written, the sentinel is not advanced.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "file_io.hpp"
#include "home_paths.hpp"
#include "hook_home.hpp"
#include "hostile_cases.hpp"
#include "perch_fixtures.hpp"
#include "permission_override.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "spool_probes.hpp"
#include "standard_home.hpp"
#include "text_view.hpp"
#include "tool_commands.hpp"

namespace robustness {
namespace {

namespace fs = std::filesystem;

// What is at a path, for comparing before and after a run.
struct file_state {
  // The default makes an empty `{}` mean "missing", which state_of also returns when the path's
  // status cannot be read.
  enum class kind { missing, directory, file, other } what = kind::missing;
  std::string bytes;  // a readable file's content

  bool operator==(const file_state&) const = default;
};

// The path is examined without following links, so a symbolic link counts as `other` whatever it
// points to. Only a regular file is opened: reading a FIFO here could block the test. A regular
// file that cannot be read gets empty bytes.
file_state state_of(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || status.type() == fs::file_type::not_found) return {};
  if (status.type() == fs::file_type::directory) return {file_state::kind::directory, {}};
  if (status.type() != fs::file_type::regular) return {file_state::kind::other, {}};
  return {file_state::kind::file, vc::read_file(path).value_or("")};
}

// Used only in failure messages. Up to 200 bytes are shown whole; a file of 5000 bytes becomes
// "(5000 bytes) ", its first 200 bytes quoted, and "...", which keeps the report of a huge
// sentinel readable.
std::string describe(const file_state& state) {
  switch (state.what) {
    case file_state::kind::missing:
      return "(missing)";
    case file_state::kind::directory:
      return "(a directory)";
    case file_state::kind::other:
      return "(not a regular file)";
    case file_state::kind::file:
      break;
  }
  if (state.bytes.size() > 200) {
    return "(" + std::to_string(state.bytes.size()) + " bytes) " +
           vc::quoted(vc::utf8_lossy(state.bytes.substr(0, 200))) + "...";
  }
  return vc::quoted(vc::utf8_lossy(state.bytes));
}

// GoogleTest builds a new fixture for each case, so each one gets its own sandbox and nothing a
// case breaks reaches the next.
class hostile_input : public ::testing::TestWithParam<hostile_case> {
 protected:
  // A home ready for the upgrade notice of 1.10.9 -> 1.10.10.
  void SetUp() override { vc::write_standard_home(root()); }

  const fs::path& root() const { return sandbox_.root(); }
  fs::path sentinel() const { return vc::sentinel_path(root()); }
  fs::path spool() const { return vc::spool_path(root()); }

  // The payload is made here, at the moment of the run. The permission wrapper is put around the
  // command alone and is left out when the case does not depend on permission bits.
  vc::RunOutput run_hook(const hostile_case& c) const {
    vc::process_command command =
        vc::hook_idle_command(root(), c.version).stdin_payload(c.payload());
    if (c.needs_permissions) command = vc::without_permission_override(std::move(command));
    return vc::run(command);
  }

  vc::Sandbox sandbox_;
};

// The skips come first, then the hostile state is arranged, the "before" states are taken and the
// hook runs. Checks that hold for every case follow, then those of the expected outcome, and last
// the optional later run.
TEST_P(hostile_input, ends_quietly_with_nothing_torn) {
  const hostile_case& c = GetParam();
  // Without binding permissions the hostile state is not there at all: a plain upgrade would pass.
  if (c.needs_root && ::geteuid() != 0) {
    GTEST_SKIP() << "needs root to make a device node or a mount";
  }
  if (c.needs_permissions && !vc::permissions_bind()) {
    GTEST_SKIP() << vc::permissions_do_not_bind_reason();
  }
  // The state has to stay held through the hook's run. Whatever is not released earlier goes at
  // the end of this function, before the fixture's sandbox is destroyed, so the home is restored
  // by then.
  held_state held = c.arrange(root());
  // Taken after arrange, which may itself have changed the sentinel: "unchanged" means as the hook
  // found it.
  const file_state sentinel_before = state_of(sentinel());
  // Reading a spool that another connection holds locked would drop that lock: closing any
  // descriptor of a file releases the process's POSIX locks on it.
  const file_state spool_before = c.spool_not_a_database ? state_of(spool()) : file_state{};
  // The kind is checked too, so a link or a directory at the sentinel's path never counts as
  // rewritten.
  const auto records_new_version = [&c](const file_state& state) {
    return state.what == file_state::kind::file && recorded_version(state.bytes) == c.version;
  };

  const vc::RunOutput output = run_hook(c);
  if (c.release_before_probes) held.reset();

  EXPECT_TRUE(output.status.success()) << "the hook must exit 0, got: " << output.status.text()
                                       << "; stderr: " << vc::quoted(output.stderr_bytes);
  EXPECT_EQ(output.stdout_bytes, "") << "the hook must print nothing on stdout";
  EXPECT_EQ(foreign_diagnostic_lines(output.stderr_bytes), std::vector<std::string>{})
      << "every diagnostic must be a \"vyr: \" line, got: " << vc::quoted(output.stderr_bytes);
  EXPECT_EQ(sentinel_temporaries(root()), std::vector<std::string>{})
      << "no temporary sentinel may be left behind";
  const file_state sentinel_after = state_of(sentinel());
  // This holds for every outcome: a half-written sentinel matches neither side. The switch below
  // then narrows it to the one side the case expects.
  EXPECT_TRUE(sentinel_after == sentinel_before || records_new_version(sentinel_after))
      << "the sentinel must be left as it was or hold the new version, whole, got: "
      << describe(sentinel_after);
  // Garbage has no integrity to check, so it is compared byte for byte. Otherwise SQLite judges
  // the spool, if there is one.
  if (c.spool_not_a_database) {
    EXPECT_TRUE(state_of(spool()) == spool_before)
        << "a spool that is not a database is left as it was";
  } else if (fs::is_regular_file(spool())) {
    EXPECT_EQ(spool_integrity(spool()), "ok") << "the spool must stay sound";
  }
  // Counted before any later run, so the outcome checks below see only what the first run wrote.
  const std::int64_t notices = vc::count_version_change_rows(root(), standard_perch);
  EXPECT_LE(notices, 1) << "a run writes at most one notice";
  if (!c.stderr_contains.empty()) {
    EXPECT_NE(output.stderr_bytes.find(c.stderr_contains), std::string::npos)
        << "the diagnostic must say " << vc::quoted(c.stderr_contains)
        << ", got: " << vc::quoted(output.stderr_bytes);
  }

  switch (c.outcome) {
    case expected_outcome::nothing_changed:
      EXPECT_EQ(notices, 0) << "no notice may be written";
      EXPECT_TRUE(sentinel_after == sentinel_before)
          << "the sentinel must not change, got: " << describe(sentinel_after);
      break;
    case expected_outcome::first_install:
      EXPECT_EQ(notices, 0) << "a sentinel without a usable version gives no notice";
      EXPECT_TRUE(records_new_version(sentinel_after))
          << "the sentinel must be rewritten with the new version, got: "
          << describe(sentinel_after);
      break;
    case expected_outcome::notice:
      EXPECT_EQ(notices, 1) << "the upgrade must give one notice";
      EXPECT_TRUE(records_new_version(sentinel_after))
          << "the sentinel must be rewritten with the new version, got: "
          << describe(sentinel_after);
      break;
  }
  if (!c.body_contains.empty()) {
    // The placeholder lets a case without a notice fail with a readable message instead of reading
    // an empty optional.
    const std::string body =
        vc::latest_version_change_body(root(), standard_perch).value_or("(no notice)");
    EXPECT_NE(body.find(c.body_contains), std::string::npos)
        << "the notice must hold " << vc::quoted(c.body_contains) << ", got: " << vc::quoted(body);
  }

  // Releasing again is harmless if the state was already dropped before the probes.
  if (c.later_run_completes) {
    held.reset();
    // The copy keeps the payload and version but runs without the permission wrapper, since the
    // hostile state is gone.
    hostile_case plain = c;
    plain.needs_permissions = false;
    const vc::RunOutput later = run_hook(plain);
    EXPECT_TRUE(later.status.success())
        << "the later run must exit 0, got: " << later.status.text();
    // This is the total over both runs: 0 from the first and 1 from the later one passes, while a
    // second notice for the same upgrade would make it 2.
    EXPECT_EQ(vc::count_version_change_rows(root(), standard_perch), 1)
        << "the later run completes the upgrade with exactly one notice; stderr: "
        << vc::quoted(later.stderr_bytes);
    // The sentinel is read afresh, because sentinel_after still describes the first run.
    EXPECT_TRUE(records_new_version(state_of(sentinel())))
        << "the later run must rewrite the sentinel, got: " << describe(state_of(sentinel()));
  }
}

// The printed parameter, which is the case's name, becomes the end of the test's name. Names must
// therefore be unique within a table and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(payload, hostile_input, ::testing::ValuesIn(payload_cases()),
                         ::testing::PrintToStringParamName());
INSTANTIATE_TEST_SUITE_P(sentinel, hostile_input, ::testing::ValuesIn(sentinel_cases()),
                         ::testing::PrintToStringParamName());
INSTANTIATE_TEST_SUITE_P(perch, hostile_input, ::testing::ValuesIn(perch_cases()),
                         ::testing::PrintToStringParamName());
INSTANTIATE_TEST_SUITE_P(changelog, hostile_input, ::testing::ValuesIn(changelog_cases()),
                         ::testing::PrintToStringParamName());
INSTANTIATE_TEST_SUITE_P(spool, hostile_input, ::testing::ValuesIn(spool_cases()),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace robustness
