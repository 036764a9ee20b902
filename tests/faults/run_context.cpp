#include "run_context.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "env_guard.hpp"
#include "fd_io.hpp"
#include "file_io.hpp"
#include "home_paths.hpp"
#include "sentinel_reader.hpp"

namespace faults {
namespace {

namespace fs = std::filesystem;

std::string read_standard_input() {
  std::string payload;
  if (const int error = vc::read_to_end(STDIN_FILENO, payload); error != 0) {
    throw std::system_error(error, std::generic_category(), "cannot read standard input");
  }
  return payload;
}

nlohmann::json parsed_json(const std::string& text) {
  // Bad JSON gives a discarded value, which is not an object, so string_member answers none for
  // it.
  return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

// The string member of a JSON object, or none.
std::optional<std::string> string_member(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  const auto member = object.find(name);
  if (member == object.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

// The perch's descriptor, or a discarded value when it cannot be read.
nlohmann::json perch_descriptor(const fs::path& perch) {
  const auto info = vc::read_file(perch / "info.json");
  return info ? parsed_json(*info) : nlohmann::json(nlohmann::json::value_t::discarded);
}

// The first perch, in name order, that is ready and whose descriptor names the session.
std::optional<fs::path> perch_of_session(const fs::path& home, const std::string& session) {
  std::vector<fs::path> perches;
  std::error_code error;
  for (fs::directory_iterator entry(home / vc::perch_directory_name, error);
       !error && entry != fs::directory_iterator(); entry.increment(error)) {
    perches.push_back(entry->path());
  }
  // Directory order is unspecified; sorting makes the choice the same on each run when two perches
  // name one session.
  std::ranges::sort(perches);
  for (const fs::path& perch : perches) {
    std::error_code missing;
    if (!fs::exists(perch / "ready", missing)) continue;
    if (string_member(perch_descriptor(perch), "session_id") == session) return perch;
  }
  return std::nullopt;
}

}  // namespace

const fs::path& run_context::home_directory() const {
  // Without a home the paths would be relative, and a fault would write into the working directory.
  if (!home) throw std::invalid_argument("the fault needs QMX_HOME, which is not set");
  return *home;
}

fs::path run_context::sentinel_path() const {
  return vc::sentinel_path(home_directory());
}

bool is_plain_version(const std::string& text) {
  std::size_t parts = 0;
  for (std::string_view rest = text;; ++parts) {
    const std::string_view part = rest.substr(0, rest.find('.'));
    const bool number = !part.empty() && (part == "0" || part.front() != '0') &&
                        std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; });
    if (!number) return false;
    if (part.size() == rest.size()) return parts == 2;
    rest.remove_prefix(part.size() + 1);
  }
}

run_context capture_context(int argc, char** argv) {
  run_context context;
  context.arguments.assign(argv + 1, argv + argc);
  context.payload = read_standard_input();
  const auto home = vc::get_env("QMX_HOME");
  if (home && !home->empty()) context.home = fs::path(*home);
  context.current_version = vc::get_env("QMX_OVERRIDE_PKG_VERSION");
  context.plugin_root = vc::get_env("CLAUDE_PLUGIN_ROOT");
  context.echo_commune = vc::get_env("VYR_ECHO_COMMUNE") == "1";
  // The sentinel, the stop_hook_active flag and the perches stay at their defaults without a home.
  if (!context.home) return context;

  context.sentinel_before = vc::sentinel_bytes(*context.home);
  const nlohmann::json payload = parsed_json(context.payload);
  if (payload.is_object()) {
    const auto active = payload.find("stop_hook_active");
    // Only the JSON value true counts; the string "true" or the number 1 does not.
    context.stop_hook_active = active != payload.end() && *active == true;
  }
  if (const auto session = string_member(payload, "session_id")) {
    context.session_perch = perch_of_session(*context.home, *session);
  }
  if (context.session_perch) {
    context.live_perch = string_member(perch_descriptor(*context.session_perch), "mode") == "live";
  }
  return context;
}

}  // namespace faults
