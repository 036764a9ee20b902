// Starting the vyr tool as a child process and capturing what it leaves behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vc {

// A program, its arguments, ordered environment changes over the inherited environment,
// and an optional standard-input payload.
struct Command {
  std::string program;
  std::vector<std::string> args;
  // Applied in order; a later change to the same name wins. nullopt removes the variable.
  std::vector<std::pair<std::string, std::optional<std::string>>> env_changes;
  std::optional<std::string> payload;

  Command& arg(std::string value);
  Command& env(std::string name, std::string value);
  Command& env_remove(std::string name);
  Command& stdin_payload(std::string bytes);
};

// How a child ended.
struct ExitStatus {
  int code = -1;   // exit code, or -1 when killed by a signal
  int signal = 0;  // terminating signal, 0 when it exited

  bool success() const { return signal == 0 && code == 0; }
  // Debug rendering for failure messages, e.g. "exit status: 1" or "signal: 9 (SIGKILL)".
  std::string text() const;
};

// The captured result of one finished run.
struct RunOutput {
  ExitStatus status;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// Finds the executable (VYR_BIN, then the built path, then next to the suite) and returns a
// command for it, wrapped in VYR_RUNNER when set. Fails the case with "vyr binary must be
// built: <error>" when no file is found.
Command locate_tool(std::string_view name = "vyr");

// Runs the command to completion: payload written then closed, both outputs drained
// concurrently, no time limit. Throws std::system_error when the child cannot be started or
// waited for; any exit status is a completed run.
RunOutput run(const Command& command);

// run(), failing the case with "<label>: <error>" when the run cannot be carried out.
RunOutput run_labeled(const Command& command, std::string_view label);

// vyr hook-idle with the sandbox root as every home, the override version, the trampoline
// guard, and the four inherited VYR_ variables removed. No payload yet.
Command hook_idle_command(const std::filesystem::path& root, std::string_view version);

// vyr version-remind [version] with QMX_HOME, HOME, USERPROFILE and the trampoline guard set.
Command version_remind_command(const std::filesystem::path& root,
                               const std::optional<std::string>& version);

inline constexpr std::string_view hook_idle_label = "vyr hook-idle subprocess";
inline constexpr std::string_view version_remind_label = "vyr version-remind subprocess";

}  // namespace vc
