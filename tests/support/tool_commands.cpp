#include "tool_commands.hpp"

#include <atomic>
#include <exception>

#include "check.hpp"
#include "last_tool_run.hpp"

namespace vc {
namespace {

// Seconds, 0 for none; set once before the cases run.
std::atomic<std::chrono::seconds::rep> tool_run_timeout{0};

}  // namespace

void set_tool_run_timeout(std::optional<std::chrono::seconds> limit) {
  tool_run_timeout = limit ? limit->count() : 0;
}

RunOutput run_labeled(const process_command& command, std::string_view label,
                      std::source_location where) {
  run_limits limits;
  if (const auto seconds = tool_run_timeout.load(); seconds > 0) {
    limits.timeout = std::chrono::seconds(seconds);
  }
  try {
    RunOutput output = run(command, limits);
    remember_tool_run(command, tool_run_outcome{.output = output});
    return output;
  } catch (const run_timed_out& timeout) {
    const std::string what = "vyr " + command_words(command.args) + " " + timeout.what() +
                             "; it and its process group were killed";
    remember_tool_run(command,
                      tool_run_outcome{.output = timeout.partial,
                                       .ending = "killed with its process group after " +
                                                 std::to_string(timeout.limit.count()) + " s"});
    fail(std::string(label) + ": " + what, where);
  } catch (const std::exception& error) {
    remember_tool_run(command, tool_run_outcome{.ending = "not run: " + std::string(error.what())});
    fail(std::string(label) + ": " + error.what(), where);
  }
}

process_command hook_idle_command(const std::filesystem::path& root, std::string_view version) {
  const std::string& home = root.native();
  process_command command = locate_tool("vyr");
  command.arg("hook-idle")
      .env("QMX_HOME", home)
      .env("CLAUDE_PLUGIN_ROOT", home)
      .env("HOME", home)
      .env("USERPROFILE", home)
      .env("QMX_OVERRIDE_PKG_VERSION", std::string(version))
      .env("QMX_TRAMPOLINE_GUARD", "1")
      .env_remove("VYR_ECHO_COMMUNE")
      .env_remove("VYR_SESSION_ID")
      .env_remove("VYR_HANDOFF_CHILD")
      .env_remove("VYR_SKIP_RESUME");
  return command;
}

process_command version_remind_command(const std::filesystem::path& root,
                                       const std::optional<std::string>& version) {
  const std::string& home = root.native();
  process_command command = locate_tool("vyr");
  command.arg("version-remind");
  if (version) command.arg(*version);
  command.env("QMX_HOME", home)
      .env("HOME", home)
      .env("USERPROFILE", home)
      .env("QMX_TRAMPOLINE_GUARD", "1");
  return command;
}

}  // namespace vc
