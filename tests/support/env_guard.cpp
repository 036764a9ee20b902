/*
 * Swaps three process environment variables for a case's own values and puts the earlier ones back
 * when the guard is destroyed. EnvGuard::set reads all three old values before it changes any, and
 * the destructor writes them back through restore_env, which ignores errors where set_env fails
 * the case. The environment is shared by the whole process, so nested guards must end in reverse
 * order of creation.
 */
#include "env_guard.hpp"

#include <stdlib.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "check.hpp"

namespace vc {
namespace {

// These indexes follow the order of guarded_variables; reordering that array would send the values
// to the wrong variables.
constexpr const char* home_variable = guarded_variables[0];
constexpr const char* plugin_root_variable = guarded_variables[1];
constexpr const char* version_variable = guarded_variables[2];

// Restoring runs in a destructor, so it cannot fail the case; a failure leaves the value as is.
void restore_env(const char* name, const std::optional<std::string>& value) noexcept {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

}  // namespace

std::optional<std::string> get_env(const char* name) {
  const char* value = ::getenv(name);
  if (value == nullptr) return std::nullopt;
  // Copied at once, since a later setenv or unsetenv may invalidate getenv's pointer. A variable
  // set to nothing gives an empty string, not nullopt.
  return std::string(value);
}

void set_env(const char* name, const std::optional<std::string>& value) {
  const int result = value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  if (result != 0) {
    fail(std::string(value ? "cannot set environment variable "
                           : "cannot remove environment variable ") +
         name + ": " + std::generic_category().message(errno));
  }
}

EnvGuard EnvGuard::set(const std::filesystem::path& home, const std::filesystem::path& plugin_root,
                       const std::optional<std::string>& version) {
  EnvGuard guard;
  guard.previous_home_ = get_env(home_variable);
  guard.previous_plugin_root_ = get_env(plugin_root_variable);
  guard.previous_version_ = get_env(version_variable);
  // Active before the first change, so a failure part-way still restores what was changed.
  guard.active_ = true;
  set_env(home_variable, home.native());
  set_env(plugin_root_variable, plugin_root.native());
  set_env(version_variable, version);
  return guard;
}

// Disarms the source, so only the new guard restores.
EnvGuard::EnvGuard(EnvGuard&& other) noexcept
    : active_(std::exchange(other.active_, false)),
      previous_home_(std::move(other.previous_home_)),
      previous_plugin_root_(std::move(other.previous_plugin_root_)),
      previous_version_(std::move(other.previous_version_)) {}

EnvGuard::~EnvGuard() {
  if (!active_) return;
  restore_env(home_variable, previous_home_);
  restore_env(plugin_root_variable, previous_plugin_root_);
  restore_env(version_variable, previous_version_);
}

}  // namespace vc
