// What a faulty_vyr run sees before the real tool starts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace faults {

struct run_context {
  std::vector<std::string> arguments;                  // without the program name
  std::string payload;                                 // all of standard input
  std::optional<std::filesystem::path> home;           // QMX_HOME
  std::optional<std::string> current_version;          // QMX_OVERRIDE_PKG_VERSION
  std::optional<std::string> plugin_root;              // CLAUDE_PLUGIN_ROOT
  std::optional<std::string> sentinel_before;          // the sentinel's bytes before the run
  std::optional<std::filesystem::path> session_perch;  // the perch the payload's session names
  bool live_perch = false;                             // the session perch's mode is "live"
  bool stop_hook_active = false;
  bool echo_commune = false;  // VYR_ECHO_COMMUNE=1

  bool hook() const { return !arguments.empty() && arguments.front() == "hook-idle"; }
  bool remind() const { return !arguments.empty() && arguments.front() == "version-remind"; }
  // The home and the sentinel in it; both throw std::invalid_argument when there is no home.
  const std::filesystem::path& home_directory() const;
  std::filesystem::path sentinel_path() const;
};

// Reads standard input to its end and looks at the environment and the sandbox.
run_context capture_context(int argc, char** argv);

// True for a plain X.Y.Z version, the only form the suite's fixtures use.
bool is_plain_version(const std::string& text);

}  // namespace faults
