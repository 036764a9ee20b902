/*
 * Builds vyr child-process commands step by step and turns runs that cannot be carried out into
 * labelled case failures. The builder methods change the Command and return it, so calls chain,
 * and environment changes queue up in call order. The two command functions start from locate_tool
 * and add a subcommand and a sandboxed environment; the caller may still add to the result before
 * running it.
 */
#include "tool_run.hpp"

#include <string.h>

#include <exception>

#include "check.hpp"

namespace vc {

Command& Command::arg(std::string value) {
  args.push_back(std::move(value));
  return *this;
}

Command& Command::env(std::string name, std::string value) {
  env_changes.emplace_back(std::move(name), std::move(value));
  return *this;
}

Command& Command::env_remove(std::string name) {
  env_changes.emplace_back(std::move(name), std::nullopt);
  return *this;
}

// A second call replaces the earlier payload, whereas arg and env append.
Command& Command::stdin_payload(std::string bytes) {
  payload = std::move(bytes);
  return *this;
}

std::string ExitStatus::text() const {
  if (signal == 0) return "exit status: " + std::to_string(code);
  std::string text = "signal: " + std::to_string(signal);
  // sigabbrev_np returns null for a number it does not know; the text then stays at "signal: N"
  // without a name.
  if (const char* name = ::sigabbrev_np(signal)) {
    text += " (SIG";
    text += name;
    text += ')';
  }
  return text;
}

RunOutput run_labeled(const Command& command, std::string_view label) {
  try {
    return run(command);
  } catch (const std::exception& error) {
    // Only exceptions get here: a child that ran and exited non-zero comes back as a normal
    // RunOutput.
    fail(std::string(label) + ": " + error.what());
  }
}

Command hook_idle_command(const std::filesystem::path& root, std::string_view version) {
  const std::string& home = root.native();
  Command command = locate_tool("vyr");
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

Command version_remind_command(const std::filesystem::path& root,
                               const std::optional<std::string>& version) {
  const std::string& home = root.native();
  Command command = locate_tool("vyr");
  command.arg("version-remind");
  // Without a version the argument is left out altogether, not passed as an empty string, so the
  // tool sees a missing positional.
  if (version) command.arg(*version);
  command.env("QMX_HOME", home)
      .env("HOME", home)
      .env("USERPROFILE", home)
      .env("QMX_TRAMPOLINE_GUARD", "1");
  return command;
}

}  // namespace vc
