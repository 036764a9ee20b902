// Values and small verbs shared by the case bodies.
#pragma once

#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "check.hpp"
#include "env_guard.hpp"
#include "env_lock.hpp"
#include "perch_fixtures.hpp"
#include "root_files.hpp"
#include "sandbox.hpp"
#include "spool_probes.hpp"
#include "text_view.hpp"
#include "tool_commands.hpp"

namespace vc {

inline constexpr std::string_view tool_version = "1.10.10";
inline constexpr std::string_view standard_perch = "test-vyr";
inline constexpr std::string_view standard_payload = R"({"session_id":"test-session"})";

// The frame every case runs in: the run lock, a fresh sandbox, and the suite's environment
// pointed at it. Members release in reverse: environment restored, sandbox removed, lock freed
// (poisoned when the case is failing).
class case_frame {
 public:
  explicit case_frame(std::optional<std::string> override_version)
      : env_(EnvGuard::set(sandbox_.root(), sandbox_.root(), override_version)) {}
  explicit case_frame(std::string_view override_version)
      : case_frame(std::optional<std::string>(override_version)) {}

  // The sandbox root: home, product home and plugin root at once.
  const std::filesystem::path& root() const { return sandbox_.root(); }

 private:
  env_lock::guard lock_ = ENV_LOCK.acquire();
  Sandbox sandbox_;
  EnvGuard env_;
};

// Runs vyr hook-idle on the sandbox with the given payload, failing the case when it cannot run.
inline RunOutput run_hook(process_command command, std::string_view payload,
                          std::source_location where = std::source_location::current()) {
  command.stdin_payload(std::string(payload));
  return run_labeled(command, hook_idle_label, where);
}
inline RunOutput run_hook(const std::filesystem::path& root, std::string_view payload,
                          std::source_location where = std::source_location::current()) {
  return run_hook(hook_idle_command(root, tool_version), payload, where);
}

inline std::string stdout_text(const RunOutput& output) {
  return utf8_lossy(output.stdout_bytes);
}
inline std::string stderr_text(const RunOutput& output) {
  return utf8_lossy(output.stderr_bytes);
}

// True when the text holds nothing but Unicode white space.
inline bool is_blank(std::string_view text) {
  return trim_white_space(text).empty();
}

// True when the path can be queried at all, as a file or as a directory (links followed).
inline bool path_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// The directories directly under <root>/vyrery, in listing order, links followed. A listing that
// cannot be opened yields nothing; entries that cannot be examined are skipped.
inline std::vector<std::filesystem::path> perch_directories(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::vector<fs::path> found;
  std::error_code error;
  fs::directory_iterator entry(root / "vyrery", error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    std::error_code type_error;
    if (fs::is_directory(entry->path(), type_error)) found.push_back(entry->path());
  }
  return found;
}

}  // namespace vc
