// vyr's command line as a user meets it, through the built executable: the answers to typos and
// `vyr status` on a home it must read but never change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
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

TEST_F(status_run, reports_a_home_that_does_not_exist_yet_and_what_the_hook_would_do) {
  const fs::path missing = root() / "no-such-home";
  vc::process_command text = status_command({"status", "--session", "test-session"});
  text.env("QMX_HOME", missing.string());
  vc::process_command json = status_command({"status", "--session", "test-session", "--json"});
  json.env("QMX_HOME", missing.string());

  const vc::RunOutput text_output = vc::run(text);
  const vc::RunOutput json_output = vc::run(json);

  EXPECT_EQ(text_output.status.code, 0) << report_of(text_output);
  EXPECT_EQ(text_output.stderr_bytes, "");
  EXPECT_NE(
      text_output.stdout_bytes.find("home:       " + missing.string() + " (does not exist yet)\n"),
      std::string::npos)
      << report_of(text_output);
  EXPECT_NE(text_output.stdout_bytes.find("decision:   session test-session: would do nothing: "
                                          "no perch is ready for session 'test-session'\n"),
            std::string::npos)
      << report_of(text_output);
  ASSERT_EQ(json_output.status.code, 0) << report_of(json_output);
  const nlohmann::json report = nlohmann::json::parse(json_output.stdout_bytes);
  EXPECT_EQ(report["home_problem"], "does not exist yet") << json_output.stdout_bytes;
  EXPECT_EQ(report["sentinel"]["state"], "missing") << json_output.stdout_bytes;
  EXPECT_EQ(report["decision"]["action"], "nothing") << json_output.stdout_bytes;
  EXPECT_EQ(report["decision"]["reason"], "no_perch") << json_output.stdout_bytes;
  EXPECT_FALSE(fs::exists(missing));
}

// A "~" in a JSON hook configuration reaches vyr unexpanded: every command refuses the relative
// home with one line and writes nothing into the working directory.
TEST_F(status_run, refuses_a_relative_home_in_every_command_and_writes_nothing) {
  const fs::path workdir = root() / "host-working-directory";
  fs::create_directories(workdir);
  const std::string refusal =
      "vyr: QMX_HOME '~/.qmx' is not an absolute path (no shell expands '~' in a hook "
      "configuration)";
  struct command_case {
    std::string args;
    int exit_code;
    std::string err;
  };
  const std::vector<command_case> cases = {
      {"hook-idle", 0, refusal + "; nothing done\n"},
      {"status --session test-session", 1, refusal + "\n"},
      {"version-remind 1.10.9", 1, refusal + "; nothing written\n"},
  };
  for (const command_case& c : cases) {
    SCOPED_TRACE(c.args);
    vc::process_command command;
    command.program = "sh";
    command.args = {"-c", "cd \"$1\" && exec \"$2\" " + c.args, "sh", workdir.string(),
                    vc::locate_tool().program};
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
  // What the hook prints from its environment is escaped: one line, whatever the value holds.
  vc::process_command hook = vyr({"hook-idle"});
  hook.env("QMX_HOME", "home\n\x1b[2J").stdin_payload(R"({"session_id":"test-session"})");
  const vc::RunOutput output = vc::run(hook);
  EXPECT_EQ(output.status.code, 0) << report_of(output);
  EXPECT_EQ(output.stderr_bytes,
            "vyr: QMX_HOME 'home\\n\\x1b[2J' is not an absolute path (no shell expands '~' in a "
            "hook configuration); nothing done\n");
}

struct permission_case {
  std::string name;
  std::function<void(const fs::path& root)> arrange;
  std::string action;
  std::string reason;
  std::string text_line;  // a line of the text report; "{root}" stands for the home's path
};

std::string with_root(std::string text, const fs::path& root) {
  const std::string marker = "{root}";
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker)) {
    text.replace(at, marker.size(), root.string());
  }
  return text;
}

// Status and the hook run as root without the capabilities that read and write past permission
// bits, so the permissions below bind them while the root-owned home stays theirs (and so do
// sanitizer logs). Status reports, in text and JSON, what the hook then does.
TEST_F(status_run, reports_what_the_hook_then_does_where_permissions_bind) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  if (!vc::permissions_bind()) GTEST_SKIP() << vc::permissions_do_not_bind_reason();
  const std::vector<permission_case> cases = {
      {"sentinel readable only by another user",
       [](const fs::path& root) {
         const fs::path sentinel = root / vc::sentinel_file_name;
         ASSERT_EQ(::chown(sentinel.c_str(), other_user_id, other_user_id), 0);
         fs::permissions(sentinel, fs::perms::owner_read | fs::perms::owner_write);
       },
       "nothing", "unreadable_sentinel",
       "sentinel:   unreadable: Permission denied ({root}/last-seen-version.json)"},
      // Search without list: every file the hook needs can still be reached by name, but not
      // the prepared sentinel a killed run may have left, whose notice a new one would double.
      {"home searchable but not listable",
       [](const fs::path& root) { fs::permissions(root, fs::perms(0311)); }, "nothing",
       "prepared_scan_failed",
       "decision:   session test-session: would do nothing: cannot list {root}: Permission "
       "denied, so the prepared sentinels of killed runs cannot be settled"},
      {"perch directories that cannot be read",
       [](const fs::path& root) {
         for (const char* name : {"locked-a", "locked-b"}) {
           vc::make_perch(root, name);
           fs::permissions(root / "vyrery" / name, fs::perms::none);
         }
       },
       "add_notice", "version_changed",
       "  locked-a: no session, not ready (cannot open: Permission denied)"},
  };
  for (const permission_case& c : cases) {
    SCOPED_TRACE(c.name);
    const vc::Sandbox sandbox;
    const fs::path& home = sandbox.root();
    vc::write_changelog(home);
    vc::make_perch(home, "test-vyr");
    vc::write_sentinel(home, "1.10.9");
    c.arrange(home);
    const auto as_user = [&home](vc::process_command command) {
      command.env("QMX_HOME", home.string()).env("CLAUDE_PLUGIN_ROOT", home.string());
      return vc::without_permission_override(std::move(command));
    };
    const vyr::testing::home_snapshot before = vyr::testing::snapshot_of(home);

    const vc::RunOutput text =
        vc::run(as_user(status_command({"status", "--session", "test-session"})));
    const vc::RunOutput json =
        vc::run(as_user(status_command({"status", "--session", "test-session", "--json"})));

    EXPECT_EQ(vyr::testing::snapshot_of(home), before) << "status changed the home";
    ASSERT_EQ(text.status.code, 0) << report_of(text);
    const std::string line = with_root(c.text_line, home) + '\n';
    EXPECT_NE(text.stdout_bytes.find(line), std::string::npos)
        << "expected the line: " << line << report_of(text);
    ASSERT_EQ(json.status.code, 0) << report_of(json);
    const nlohmann::json report = nlohmann::json::parse(json.stdout_bytes);
    EXPECT_EQ(report["decision"]["action"], c.action) << json.stdout_bytes;
    EXPECT_EQ(report["decision"]["reason"], c.reason) << json.stdout_bytes;
    EXPECT_NE(text.stdout_bytes.find(report["decision"]["message"].get<std::string>()),
              std::string::npos)
        << "text and JSON disagree: " << text.stdout_bytes << json.stdout_bytes;

    // The hook, run the same way, does what status said it would.
    const vc::RunOutput hook = vc::run(as_user(
        vc::hook_idle_command(home, "1.10.10").stdin_payload(R"({"session_id":"test-session"})")));
    ASSERT_TRUE(hook.status.success()) << report_of(hook);
    EXPECT_EQ(hook.stdout_bytes, "");
    EXPECT_EQ(vc::count_version_change_rows(home, "test-vyr"), c.action == "add_notice" ? 1 : 0)
        << "status said " << c.action << "; " << report_of(hook);
    const std::string sentinel_name(vc::sentinel_file_name);
    if (c.action == "nothing") {
      EXPECT_EQ(vyr::testing::snapshot_of(home).at(sentinel_name), before.at(sentinel_name))
          << "status said " << c.action;
    } else {
      const std::optional<std::string> after = vc::read_sentinel(home);
      ASSERT_TRUE(after.has_value()) << "status said " << c.action;
      EXPECT_NE(after->find("1.10.10"), std::string::npos) << *after;
    }
    fs::permissions(home, fs::perms(0700));
  }
}

// The host writes the whole payload before it reads the hook's exit: a payload over the limit is
// read to its end, so the host's write ends normally instead of in a broken pipe, and an endless
// one is left after a bounded amount.
TEST(vyr_hook_idle, reads_an_oversized_payload_to_its_end_and_leaves_an_endless_one) {
  const vc::Sandbox sandbox;
  struct payload_case {
    std::string name;
    std::string writer;  // a shell command writing the payload
    std::string writer_status;
    std::string diagnostic;
  };
  const std::vector<payload_case> cases = {
      {"three MiB", "head -c 3145728 /dev/zero", "writer exit 0\n",
       "vyr: hook payload is larger than 1 MiB; nothing done\n"},
      // yes dies of the broken pipe once the hook has left it.
      {"endless", "yes", "writer exit 141\n",
       "vyr: hook payload is larger than 1 MiB and did not end within 64 MiB; stopped reading; "
       "nothing done\n"},
  };
  for (const payload_case& c : cases) {
    SCOPED_TRACE(c.name);
    vc::process_command command;
    command.program = "sh";
    // The writer's exit status goes to a file; the hook's streams are the run's.
    command.args = {"-c",
                    "{ " + c.writer + "; echo \"writer exit $?\" > \"$2\"; } | \"$1\" hook-idle",
                    "sh", vc::locate_tool().program, (sandbox.root() / "writer").string()};
    command.env("QMX_HOME", sandbox.root().string()).env_remove("VYR_ECHO_COMMUNE");
    const vc::RunOutput output = vc::run(command);
    EXPECT_EQ(output.status.code, 0) << report_of(output);
    EXPECT_EQ(output.stdout_bytes, "");
    EXPECT_EQ(output.stderr_bytes, c.diagnostic);
    EXPECT_EQ(vc::read_text_file(sandbox.root() / "writer").value_or("(none)"), c.writer_status);
  }
}

}  // namespace
