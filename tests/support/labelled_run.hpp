// The runs of vyr a case makes: under one time limit, named by their label when they fail, and
// kept as the calling thread's last tool run.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string_view>

#include "process_run.hpp"

namespace vc {

// The time limit of every tool run made through run_labeled; none (the default) waits as long
// as the run takes.
void set_tool_run_timeout(std::optional<std::chrono::seconds> limit);

// Runs the command under that limit and keeps it as the calling thread's last tool run. Fails
// the case at `where` with "<label>: <error>" when the run cannot be carried out, and with
// "<label>: vyr <arguments> did not finish within SECS s ..." when it outlives the limit.
RunOutput run_labeled(const process_command& command, std::string_view label,
                      std::source_location where = std::source_location::current());

// Runs the hook command with the given payload, failing the case at `where` when it cannot run.
RunOutput run_hook(process_command command, std::string_view payload,
                   std::source_location where = std::source_location::current());
// Runs vyr hook-idle on the sandbox as the tool's version, with the given payload.
RunOutput run_hook(const std::filesystem::path& root, std::string_view payload,
                   std::source_location where = std::source_location::current());

}  // namespace vc
