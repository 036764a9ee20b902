#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sentinel.hpp"

namespace vyr {

// Records `version`, one that version_problem accepts, as the last one seen: creates the product
// home (not its parents) when missing and replaces the sentinel atomically under the home's lock.
// A notice the sentinel records as pending is carried into the new one, unless it moves from
// `version` itself. Fails, writing nothing, when the home cannot be made or used or the lock
// stays held for `lock_wait`. Returns what the user is told, a line each: that the home was
// created, and that the version was recorded but may not survive a power loss.
std::vector<std::string> remind_version(const std::filesystem::path& qmx_home,
                                        std::string_view version,
                                        std::chrono::milliseconds lock_wait = sentinel_lock_wait);

// The `vyr version-remind VERSION` subcommand for this process's environment: refuses a version
// that is not strict SemVer, or too long for a sentinel the hook can read back, before anything is
// written; prints the diagnostic, if any, and returns the exit code.
int version_remind_command(std::string_view version) noexcept;

}  // namespace vyr
