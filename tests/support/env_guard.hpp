// Points the suite's own environment at a sandbox for the duration of a case.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vc {

// Sets QMX_HOME, CLAUDE_PLUGIN_ROOT and QMX_OVERRIDE_PKG_VERSION and restores all three,
// byte for byte, on destruction (a variable that was unset is unset again).
class EnvGuard {
 public:
  static EnvGuard set(const std::filesystem::path& home, const std::filesystem::path& plugin_root,
                      const std::optional<std::string>& version);
  ~EnvGuard();
  EnvGuard(EnvGuard&& other) noexcept;
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  EnvGuard& operator=(EnvGuard&&) = delete;

 private:
  EnvGuard() = default;
  bool active_ = false;
  std::optional<std::string> previous_home_;
  std::optional<std::string> previous_plugin_root_;
  std::optional<std::string> previous_version_;
};

// The variables an EnvGuard sets, which every tool run of a case inherits.
inline constexpr const char* guarded_variables[] = {"QMX_HOME", "CLAUDE_PLUGIN_ROOT",
                                                    "QMX_OVERRIDE_PKG_VERSION"};

// Environment primitives; a failure to set or remove fails the case.
std::optional<std::string> get_env(const char* name);
void set_env(const char* name, const std::optional<std::string>& value);

}  // namespace vc
