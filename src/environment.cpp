#include "environment.hpp"

#include <cstdlib>
#include <cstring>

namespace vyr {
namespace {

bool is_set(const char* value) {
  return value != nullptr && *value != '\0';
}

bool is_echo_commune(const char* value) {
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// The product home: $QMX_HOME when set and not empty, otherwise "$HOME/.qmx". A relative
// QMX_HOME is refused: no shell expands a "~" written in a JSON hook configuration, and a home
// relative to the host's working directory would scatter files there. Arguments are the raw
// environment values (null when unset).
home_resolution resolve_qmx_home(const char* qmx_home, const char* home) {
  if (is_set(qmx_home)) {
    std::filesystem::path path(qmx_home);
    if (path.is_relative()) {
      std::string problem = "QMX_HOME '" + path.string() + "' is not an absolute path";
      // The usual way to get here: "~/.qmx" written into a JSON hook configuration.
      if (path.string().starts_with('~')) {
        problem += " (no shell expands '~' in a hook configuration)";
      }
      return {std::nullopt, std::move(problem)};
    }
    return {std::move(path), {}};
  }
  if (is_set(home)) return {std::filesystem::path(home) / ".qmx", {}};
  return {std::nullopt, "neither QMX_HOME nor HOME is set"};
}

}  // namespace

std::string_view stamped_version() {
  return VYR_VERSION;
}

vyr_environment read_environment(const environment_lookup& lookup) {
  vyr_environment environment;
  environment.home = resolve_qmx_home(lookup("QMX_HOME"), lookup("HOME"));
  // An empty plugin root would make the changelog path relative to the working directory.
  if (const char* root = lookup("CLAUDE_PLUGIN_ROOT"); is_set(root)) {
    environment.plugin_root = std::filesystem::path(root);
  }
  if (const char* version = lookup("QMX_OVERRIDE_PKG_VERSION"); version != nullptr) {
    environment.override_version = std::string(version);
  }
  environment.echo_commune = is_echo_commune(lookup("VYR_ECHO_COMMUNE"));
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (const char* locale = lookup(variable); is_set(locale)) {
      environment.character_locale = locale;
      break;
    }
  }
  return environment;
}

vyr_environment read_environment() {
  return read_environment([](const char* name) -> const char* { return std::getenv(name); });
}

bool echo_commune_from_environment() {
  return is_echo_commune(std::getenv("VYR_ECHO_COMMUNE"));
}

}  // namespace vyr
