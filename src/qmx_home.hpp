#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vyr {

// The product home: $QMX_HOME when set and not empty, otherwise "$HOME/.qmx", otherwise absent.
// Arguments are the raw environment values (null when unset).
std::optional<std::filesystem::path> resolve_qmx_home(const char* qmx_home, const char* home);

// The product home for this process's environment.
std::optional<std::filesystem::path> qmx_home_from_environment();

// The plugin directory, $CLAUDE_PLUGIN_ROOT, when set and not empty.
std::optional<std::filesystem::path> plugin_root_from_environment();

// $QMX_OVERRIDE_PKG_VERSION when set, even empty: an empty override is an invalid version, not
// no override.
std::optional<std::string> override_version_from_environment();

// Files and directories under the product home.
std::filesystem::path sentinel_path(const std::filesystem::path& qmx_home);
std::filesystem::path sentinel_lock_path(const std::filesystem::path& qmx_home);
std::filesystem::path vyrery_path(const std::filesystem::path& qmx_home);

}  // namespace vyr
