/*
 * Builds perch directories on disk, each holding an empty ready file and a JSON descriptor. Both
 * public functions go through write_perch and differ only in the perch_kind they pass.
 */
#include "perch_fixtures.hpp"

#include <unistd.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "file_io.hpp"
#include "home_paths.hpp"
#include "root_files.hpp"

namespace vc {
namespace {

// The values that tell one kind of perch from another.
struct perch_kind {
  // These are views, so the text behind them must outlive the write_perch call that uses them.
  std::string_view mode;
  std::string_view session_id;
  std::string_view state;
};

constexpr perch_kind live_perch{"live", "test-session-live", "live"};
constexpr perch_kind psyche_perch{"psyche", "test-session-psyche", "psyche"};

// The suite's own pid belongs to a process that is sure to exist while the case runs.
std::uint64_t suite_pid() {
  return static_cast<std::uint64_t>(::getpid());
}

std::string descriptor_json(std::string_view name, const perch_kind& kind) {
  // Members keep insertion order: the descriptor starts with vyr_id, not sorted keys.
  nlohmann::ordered_json info;
  info["vyr_id"] = name;
  info["started"] = "2026-05-17 00:00:00 PDT";
  info["pid"] = suite_pid();
  info["parent_pid"] = suite_pid();
  info["mode"] = kind.mode;
  info["session_id"] = kind.session_id;
  info["state"] = kind.state;
  info["project_history"] = nlohmann::ordered_json::array();
  // Compact, on one line; invalid UTF-8 in a name becomes the replacement character instead of
  // throwing.
  return info.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void write_perch(const std::filesystem::path& root, std::string_view name, const perch_kind& kind) {
  const auto perch = vc::perch_path(root, name);
  std::filesystem::create_directories(perch);
  write_file(perch / "ready", "");
  write_file(perch / "info.json", descriptor_json(name, kind));
}

}  // namespace

void make_perch(const std::filesystem::path& root, std::string_view name,
                std::string_view session_id) {
  write_perch(root, name, {"listen", session_id, "listener"});
}

void make_live_perch(const std::filesystem::path& root, std::string_view name) {
  write_perch(root, name, live_perch);
  // For the name "a" this adds "a-psyche" beside "a", with its own session id, mode and state.
  write_perch(root, std::string(name) + "-psyche", psyche_perch);
}

}  // namespace vc
