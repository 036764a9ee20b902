// The vyr commands a case runs: hook-idle and version-remind on a sandbox, and their labels.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "process_run.hpp"

namespace vc {

// vyr hook-idle with the sandbox root as every home, the override version, the trampoline
// guard, and the four inherited VYR_ variables removed. No payload yet.
process_command hook_idle_command(const std::filesystem::path& root, std::string_view version);

// vyr version-remind [version] with QMX_HOME, HOME, USERPROFILE and the trampoline guard set.
process_command version_remind_command(const std::filesystem::path& root,
                                       const std::optional<std::string>& version);

inline constexpr std::string_view hook_idle_label = "vyr hook-idle subprocess";
inline constexpr std::string_view version_remind_label = "vyr version-remind subprocess";

}  // namespace vc
