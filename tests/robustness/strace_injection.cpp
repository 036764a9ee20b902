/*
 * Builds the wrapper that runs a command under strace with injections, and probes with a harmless
 * program whether they work here; the probe goes through the same builder, so it meets the
 * obstacles that other injected runs would.
 */
#include "strace_injection.hpp"

#include <chrono>
#include <cstdlib>
#include <exception>

namespace robustness {

using namespace std::chrono_literals;

vc::process_command under_strace(vc::process_command command,
                                 const std::vector<std::string>& expressions) {
  // Replaces any wrapper the command already had.
  command.wrapper = {"strace", "-f", "-qq", "-o", "/dev/null"};
  for (const std::string& expression : expressions) {
    command.wrapper.push_back("-e");
    command.wrapper.push_back(expression);
  }
  return without_leak_checker(std::move(command));
}

vc::process_command without_leak_checker(vc::process_command command) {
  const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
  // Comes last because the sanitizer lets a later setting win: "detect_leaks=1" becomes
  // "detect_leaks=1:detect_leaks=0".
  command.env("ASAN_OPTIONS", std::string(sanitizer_options != nullptr ? sanitizer_options : "") +
                                  ":detect_leaks=0");
  return command;
}

std::string why_strace_cannot_inject() {
  vc::process_command probe;
  probe.program = "true";
  probe = under_strace(probe, {"inject=getpid:error=EINVAL"});
  try {
    const vc::RunOutput output = vc::run(probe, {.timeout = 30s});
    if (output.status.success()) return "";
    return "strace cannot inject here: " + output.status.text() + ": " + output.stderr_bytes;
  } catch (const std::exception& error) {
    return std::string("strace cannot run here: ") + error.what();
  }
}

}  // namespace robustness
