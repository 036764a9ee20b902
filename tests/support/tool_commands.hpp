// The vyr tool's commands: where the tool is, the hook-idle and version-remind commands, and the
// runs a case makes of them.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "process_run.hpp"

namespace vc {

// Finds the executable (VYR_BIN, a path or a program name looked up on PATH; else the built
// path; else next to the suite) and returns a command for it, wrapped in VYR_RUNNER's words
// (split as a shell would, without command substitution) when that is set. Fails the case with
// "vyr binary must be built: <error>" when no file is found.
process_command locate_tool(std::string_view name = "vyr");

// vyr hook-idle with the sandbox root as every home, the override version, the trampoline
// guard, and the four inherited VYR_ variables removed. No payload yet.
process_command hook_idle_command(const std::filesystem::path& root, std::string_view version);

// vyr version-remind [version] with QMX_HOME, HOME, USERPROFILE and the trampoline guard set.
process_command version_remind_command(const std::filesystem::path& root,
                                       const std::optional<std::string>& version);

inline constexpr std::string_view hook_idle_label = "vyr hook-idle subprocess";
inline constexpr std::string_view version_remind_label = "vyr version-remind subprocess";

// The time limit of every tool run made through run_labeled; none (the default) waits as long
// as the run takes.
void set_tool_run_timeout(std::optional<std::chrono::seconds> limit);

// Runs the command under that limit and keeps it as the calling thread's last tool run. Fails
// the case at `where` with "<label>: <error>" when the run cannot be carried out, and with
// "<label>: vyr <arguments> did not finish within SECS s ..." when it outlives the limit.
RunOutput run_labeled(const process_command& command, std::string_view label,
                      std::source_location where = std::source_location::current());

}  // namespace vc
