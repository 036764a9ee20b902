#include "hook_run.hpp"

#include <string>
#include <utility>

#include "standard_fixtures.hpp"

namespace vc {

RunOutput run_hook(Command command, std::string_view payload) {
  command.stdin_payload(std::string(payload));
  return run_labeled(command, hook_idle_label);
}

RunOutput run_hook(const std::filesystem::path& root, std::string_view payload) {
  return run_hook(hook_idle_command(root, tool_version), payload);
}

}  // namespace vc
