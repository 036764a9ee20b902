/*
 * Gives a command its standard input and runs it through run_labeled; the overload taking a
 * sandbox root builds the command first, then forwards it.
 */
#include "hook_run.hpp"

#include <string>
#include <utility>

#include "standard_fixtures.hpp"

namespace vc {

RunOutput run_hook(process_command command, std::string_view payload, std::source_location where) {
  command.stdin_payload(std::string(payload));
  return run_labeled(command, hook_idle_label, where);
}

RunOutput run_hook(const std::filesystem::path& root, std::string_view payload,
                   std::source_location where) {
  return run_hook(hook_idle_command(root, tool_version), payload, where);
}

}  // namespace vc
