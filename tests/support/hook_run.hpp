// Runs of vyr hook-idle as the cases make them.
#pragma once

#include <filesystem>
#include <source_location>
#include <string_view>

#include "tool_commands.hpp"

namespace vc {

// Runs the hook command with the given payload, failing the case at `where` when it cannot run.
RunOutput run_hook(process_command command, std::string_view payload,
                   std::source_location where = std::source_location::current());
// Runs vyr hook-idle on the sandbox as the tool's version, with the given payload.
RunOutput run_hook(const std::filesystem::path& root, std::string_view payload,
                   std::source_location where = std::source_location::current());

}  // namespace vc
