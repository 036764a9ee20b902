#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "sentinel.hpp"

namespace vyr {

// Records `version` as the last one seen: creates the product home when missing and replaces the
// sentinel atomically under the sentinel lock. A notice the sentinel records as pending is carried
// into the new one, unless it moves from `version` itself. A version that is not strict SemVer, or
// too long for a sentinel the hook can read back, is refused before anything is written, and so is
// the run when the lock stays held for `lock_wait`: each throws an exception saying why. Returns a
// warning when the version was recorded but may not survive a power loss.
std::optional<std::string> remind_version(const std::filesystem::path& qmx_home,
                                          std::string_view version,
                                          std::chrono::milliseconds lock_wait = sentinel_lock_wait);

// The `vyr version-remind VERSION` subcommand for this process's environment; prints the
// diagnostic, if any, and returns the exit code.
int version_remind_command(std::string_view version) noexcept;

}  // namespace vyr
