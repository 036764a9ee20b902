// Runs of vyr hook-idle as the cases make them.
#pragma once

#include <filesystem>
#include <string_view>

#include "tool_run.hpp"

namespace vc {

// Runs the hook command with the given payload, failing the case when it cannot run.
RunOutput run_hook(Command command, std::string_view payload);
// Runs vyr hook-idle on the sandbox as the tool's version, with the given payload.
RunOutput run_hook(const std::filesystem::path& root, std::string_view payload);

}  // namespace vc
