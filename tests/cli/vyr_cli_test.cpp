// vyr's command line as a user meets it, through the built executable: the answers to typos and
// `vyr status` on a home it must read but never change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "home_snapshot.hpp"
#include "perch_fixtures.hpp"
#include "permission_override.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "spool_probes.hpp"
#include "tool_commands.hpp"

namespace {

namespace fs = std::filesystem;

constexpr uid_t other_user_id = 65534;

std::string report_of(const vc::RunOutput& output) {
  return output.status.text() + "\nstdout: " + output.stdout_bytes +
         "\nstderr: " + output.stderr_bytes;
}

vc::process_command vyr(std::vector<std::string> args) {
  vc::process_command command = vc::locate_tool();
  for (std::string& arg : args) command.arg(std::move(arg));
  return command;
}

struct typo_case {
  std::vector<std::string> args;
  int exit_code;
  std::string out;
  std::string err;
};

TEST(vyr_command_line, answers_each_command_line_with_its_exit_code_and_exact_output) {
  const std::string hint = "Run 'vyr --help' for usage.\n";
  const std::vector<typo_case> cases = {
      {{"bogus"}, 2, "", "vyr: unknown subcommand 'bogus'\n" + hint},
      {{"--bogus"}, 2, "", "vyr: unknown option '--bogus'\n" + hint},
      {{"-V"}, 2, "", "vyr: unknown option '-V'\n" + hint},
      {{}, 2, "", "vyr: a subcommand is required: hook-idle, status or version-remind\n" + hint},
      {{"--version"}, 0, "vyr 0.1.0\n", ""},
      // A Stop hook that exits non-zero steers its host: a refused hook command line ends in 0.
      {{"hook-idle", "--bogus"},
       0,
       "",
       "vyr: hook-idle: The following argument was not expected: --bogus; nothing done\n"},
  };
  for (const typo_case& c : cases) {
    std::string command_line = "vyr";
    for (const std::string& arg : c.args) command_line += " " + arg;
    SCOPED_TRACE(command_line);
    vc::process_command command = vyr(c.args);
    command.env("QMX_HOME", "/nonexistent-vyr-home").stdin_payload("{}");
    const vc::RunOutput output = vc::run(command);
    EXPECT_EQ(output.status.signal, 0) << report_of(output);
    EXPECT_EQ(output.status.code, c.exit_code) << report_of(output);
    EXPECT_EQ(output.stdout_bytes, c.out);
    EXPECT_EQ(output.stderr_bytes, c.err);
  }
}

// A home for `vyr status`: the standard perch and changelog, and the tool run as 1.10.10.
class status_run : public ::testing::Test {
 protected:
  void SetUp() override {
    vc::write_changelog(root());
    vc::make_perch(root(), "test-vyr");
  }

  const fs::path& root() const { return sandbox_.root(); }
  fs::path sentinel() const { return root() / vc::sentinel_file_name; }

  vc::process_command status_command(std::vector<std::string> args) const {
    vc::process_command command = vyr(std::move(args));
    command.env("QMX_HOME", root().string())
        .env("CLAUDE_PLUGIN_ROOT", root().string())
        .env("QMX_OVERRIDE_PKG_VERSION", "1.10.10")
        .env_remove("VYR_ECHO_COMMUNE");
    return command;
  }

  vc::Sandbox sandbox_;
};

TEST_F(status_run, prints_one_json_document_and_changes_nothing) {
  vc::write_sentinel(root(), "1.10.9");
  const vyr::testing::home_snapshot before = vyr::testing::snapshot_of(root());

  const vc::RunOutput output =
      vc::run(status_command({"status", "--session", "test-session", "--json"}));

  ASSERT_TRUE(output.status.success()) << report_of(output);
  EXPECT_EQ(output.stderr_bytes, "");
  EXPECT_EQ(vyr::testing::snapshot_of(root()), before) << "status changed the home";
  const nlohmann::json report = nlohmann::json::parse(output.stdout_bytes);
  EXPECT_EQ(report["home"], root().string());
  EXPECT_EQ(report["sentinel"]["version"], "1.10.9");
  EXPECT_EQ(report["decision"]["action"], "add_notice");
  EXPECT_EQ(report["decision"]["message"],
            "would add a notice to perch test-vyr: 1.10.9 → 1.10.10, 1 step");
}

struct unwritable_output_case {
  std::vector<std::string> args;
  std::string redirection;  // applied to vyr's standard output by the shell that starts it
  std::string stderr_bytes;
};

TEST_F(status_run, fails_with_one_line_when_the_report_cannot_be_written) {
  vc::write_sentinel(root(), "1.10.9");
  const std::string full = "vyr: cannot write the status report: No space left on device\n";
  const std::string closed = "vyr: cannot write the status report: Bad file descriptor\n";
  const std::vector<unwritable_output_case> cases = {
      {{"status"}, ">/dev/full", full},
      {{"status", "--json"}, ">/dev/full", full},
      {{"status", "--session", "test-session"}, ">&-", closed},
      {{"status", "--json"}, ">&-", closed},
  };
  for (const unwritable_output_case& c : cases) {
    std::string command_line = "vyr";
    for (const std::string& arg : c.args) command_line += " " + arg;
    SCOPED_TRACE(command_line + " " + c.redirection);
    vc::process_command command = status_command(c.args);
    // The shell goes in front of any wrapper, so the redirection reaches vyr through it.
    command.wrapper.insert(command.wrapper.begin(),
                           {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + c.redirection});
    const vc::RunOutput output = vc::run(command);
    EXPECT_EQ(output.status.code, 1) << report_of(output);
    EXPECT_EQ(output.stderr_bytes, c.stderr_bytes) << report_of(output);
  }
}

TEST_F(status_run, fails_with_one_line_when_the_home_cannot_be_read) {
  const fs::path missing = root() / "no-such-home";
  vc::process_command command = status_command({"status"});
  command.env("QMX_HOME", missing.string());
  const vc::RunOutput output = vc::run(command);
  EXPECT_EQ(output.status.code, 1) << report_of(output);
  EXPECT_EQ(output.stdout_bytes, "");
  EXPECT_EQ(output.stderr_bytes,
            "vyr: cannot read home " + missing.string() + ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(missing));
}

// The sentinel belongs to another user and only that user may read it. Status and the hook run
// as root without the capabilities that read and write past permission bits, so the root-owned
// home stays theirs (and so do sanitizer logs) while the sentinel cannot be read.
TEST_F(status_run, reports_an_unreadable_sentinel_as_the_hook_then_treats_it) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the sentinel to another user";
  if (!vc::permissions_bind()) GTEST_SKIP() << vc::permissions_do_not_bind_reason();
  vc::write_sentinel(root(), "1.10.9");
  ASSERT_EQ(::chown(sentinel().c_str(), other_user_id, other_user_id), 0);
  fs::permissions(sentinel(), fs::perms::owner_read | fs::perms::owner_write);
  const vyr::testing::home_snapshot before = vyr::testing::snapshot_of(root());

  const vc::RunOutput output = vc::run(vc::without_permission_override(
      status_command({"status", "--session", "test-session", "--json"})));

  ASSERT_TRUE(output.status.success()) << report_of(output);
  EXPECT_EQ(vyr::testing::snapshot_of(root()), before) << "status changed the home";
  const nlohmann::json report = nlohmann::json::parse(output.stdout_bytes);
  EXPECT_EQ(report["sentinel"]["state"], "unreadable");
  EXPECT_EQ(report["sentinel"]["problem"], "Permission denied");
  EXPECT_EQ(report["decision"]["reason"], "unreadable_sentinel");

  // The hook, run the same way, does what status said it would.
  const vc::RunOutput hook = vc::run(vc::without_permission_override(
      vc::hook_idle_command(root(), "1.10.10").stdin_payload(R"({"session_id":"test-session"})")));
  ASSERT_TRUE(hook.status.success()) << report_of(hook);
  const std::string action = report["decision"]["action"];
  EXPECT_EQ(vc::count_version_change_rows(root(), "test-vyr"), action == "add_notice" ? 1 : 0)
      << "status said " << action;
  const std::optional<std::string> sentinel_after = vc::read_sentinel(root());
  if (action == "nothing") {
    EXPECT_EQ(vyr::testing::snapshot_of(root()).at(std::string(vc::sentinel_file_name)),
              before.at(std::string(vc::sentinel_file_name)))
        << "status said " << action;
  } else {
    ASSERT_TRUE(sentinel_after.has_value()) << "status said " << action;
    EXPECT_NE(sentinel_after->find("1.10.10"), std::string::npos) << *sentinel_after;
  }
}

}  // namespace
