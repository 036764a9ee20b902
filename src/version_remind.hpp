#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "sentinel.hpp"

namespace vyr {

struct remind_report {
  int exit_code = 1;       // 0 when the sentinel now records the version
  std::string diagnostic;  // empty on success; one line, without the "vyr: " prefix
};

// Records `version` as the last one seen: creates the product home when missing and replaces the
// sentinel atomically under the sentinel lock. A version that is not strict SemVer, or too long
// for a sentinel the hook can read back, is refused with exit code 1 before anything is written,
// and so is the run when the lock stays held for `lock_wait`. Never throws.
remind_report remind_version(const std::optional<std::filesystem::path>& qmx_home,
                             std::string_view version,
                             std::chrono::milliseconds lock_wait = sentinel_lock_wait) noexcept;

// The `vyr version-remind VERSION` subcommand for this process's environment; prints the
// diagnostic, if any, and returns the exit code.
int version_remind_command(std::string_view version) noexcept;

}  // namespace vyr
