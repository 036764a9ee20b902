#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vyr {

// Where the product home is, or why there is none to use.
struct home_resolution {
  std::optional<std::filesystem::path> path;  // absent when there is no home to use
  std::string problem;                        // why, when absent: one line
};

// The version stamped into this build; $QMX_OVERRIDE_PKG_VERSION may stand in for it.
std::string_view stamped_version();

// Every environment variable vyr reads, read once.
struct vyr_environment {
  home_resolution home;
  std::optional<std::filesystem::path> plugin_root;  // $CLAUDE_PLUGIN_ROOT when not empty
  // $QMX_OVERRIDE_PKG_VERSION when set, even empty: an empty override is an invalid version, not
  // no override.
  std::optional<std::string> override_version;
  bool echo_commune = false;  // $VYR_ECHO_COMMUNE is "1"
  // The locale chosen for characters: $LC_ALL, else $LC_CTYPE, else $LANG, the first one set and
  // not empty, as POSIX orders them; empty for the C locale.
  std::string character_locale = {};
};

// Looks one variable up: its value, or null when unset.
using environment_lookup = std::function<const char*(const char* name)>;

// The environment as `lookup` gives it.
vyr_environment read_environment(const environment_lookup& lookup);

// This process's environment.
vyr_environment read_environment();

// Whether $VYR_ECHO_COMMUNE asks the hook to do nothing at all; read alone, so the guard costs
// no more than one lookup.
bool echo_commune_from_environment();

}  // namespace vyr
