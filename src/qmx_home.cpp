#include "qmx_home.hpp"

#include <cstdlib>

namespace vyr {
namespace {

bool is_set(const char* value) {
  return value != nullptr && *value != '\0';
}

}  // namespace

std::optional<std::filesystem::path> resolve_qmx_home(const char* qmx_home, const char* home) {
  if (is_set(qmx_home)) return std::filesystem::path(qmx_home);
  if (is_set(home)) return std::filesystem::path(home) / ".qmx";
  return std::nullopt;
}

std::optional<std::filesystem::path> qmx_home_from_environment() {
  return resolve_qmx_home(std::getenv("QMX_HOME"), std::getenv("HOME"));
}

std::optional<std::filesystem::path> plugin_root_from_environment() {
  // An empty plugin root would make the changelog path relative to the working directory.
  const char* value = std::getenv("CLAUDE_PLUGIN_ROOT");
  if (!is_set(value)) return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::string> override_version_from_environment() {
  const char* value = std::getenv("QMX_OVERRIDE_PKG_VERSION");
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::filesystem::path sentinel_path(const std::filesystem::path& qmx_home) {
  return qmx_home / "last-seen-version.json";
}

std::filesystem::path sentinel_lock_path(const std::filesystem::path& qmx_home) {
  return qmx_home / "last-seen-version.json.lock";
}

std::filesystem::path vyrery_path(const std::filesystem::path& qmx_home) {
  return qmx_home / "vyrery";
}

}  // namespace vyr
