/*
 * Builds the two vyr commands on top of locate_tool, which supplies the executable and any runner
 * and fails before anything else is set. Each builder then adds arguments and environment changes
 * and returns the command without running it, so a caller can still extend it.
 */
#include "tool_commands.hpp"

#include "tool_locate.hpp"

namespace vc {

process_command hook_idle_command(const std::filesystem::path& root, std::string_view version) {
  const std::string& home = root.native();
  process_command command = locate_tool("vyr");
  command.arg("hook-idle")
      .env("QMX_HOME", home)
      .env("CLAUDE_PLUGIN_ROOT", home)
      .env("HOME", home)
      .env("USERPROFILE", home)
      .env("QMX_OVERRIDE_PKG_VERSION", std::string(version))
      .env("QMX_TRAMPOLINE_GUARD", "1")
      .env_remove("VYR_ECHO_COMMUNE")
      .env_remove("VYR_SESSION_ID")
      .env_remove("VYR_HANDOFF_CHILD")
      .env_remove("VYR_SKIP_RESUME");
  return command;
}

process_command version_remind_command(const std::filesystem::path& root,
                                       const std::optional<std::string>& version) {
  const std::string& home = root.native();
  process_command command = locate_tool("vyr");
  command.arg("version-remind");
  // Without a version no argument is added at all, not even an empty one.
  if (version) command.arg(*version);
  command.env("QMX_HOME", home)
      .env("HOME", home)
      .env("USERPROFILE", home)
      .env("QMX_TRAMPOLINE_GUARD", "1");
  return command;
}

}  // namespace vc
