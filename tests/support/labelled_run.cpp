/*
 * Runs a command under one shared time limit and records how it went before the caller hears of
 * it. run_labeled stores the result with remember_tool_run and only then returns or fails the
 * case, so the failure report can describe this very run. Both run_hook overloads end there.
 */
#include "labelled_run.hpp"

#include <atomic>
#include <exception>
#include <string>
#include <utility>

#include "check.hpp"
#include "last_tool_run.hpp"
#include "standard_fixtures.hpp"
#include "tool_commands.hpp"

namespace vc {
namespace {

// Seconds, 0 for none; set once before the cases run.
std::atomic<std::chrono::seconds::rep> tool_run_timeout{0};

}  // namespace

void set_tool_run_timeout(std::optional<std::chrono::seconds> limit) {
  // A limit of zero seconds acts as no limit, because run_labeled applies only values above 0.
  tool_run_timeout = limit ? limit->count() : 0;
}

RunOutput run_labeled(const process_command& command, std::string_view label,
                      std::source_location where) {
  run_limits limits;
  if (const auto seconds = tool_run_timeout.load(); seconds > 0) {
    limits.timeout = std::chrono::seconds(seconds);
  }
  try {
    RunOutput output = run(command, limits);
    // The exit status is not judged here; a run that ends with an error is still returned to the
    // caller.
    remember_tool_run(command, tool_run_outcome{.output = output});
    return output;
  } catch (const run_timed_out& timeout) {
    const std::string what = "vyr " + command_words(command.args) + " " + timeout.what() +
                             "; it and its process group were killed";
    // Keeps what was written before the kill; a 30 second limit ends as "killed with its process
    // group after 30 s".
    remember_tool_run(command,
                      tool_run_outcome{.output = timeout.partial,
                                       .ending = "killed with its process group after " +
                                                 std::to_string(timeout.limit.count()) + " s"});
    fail(std::string(label) + ": " + what, where);
  } catch (const std::exception& error) {
    // With no output set, the report leaves out the stdout and stderr lines.
    remember_tool_run(command, tool_run_outcome{.ending = "not run: " + std::string(error.what())});
    fail(std::string(label) + ": " + error.what(), where);
  }
}

RunOutput run_hook(process_command command, std::string_view payload, std::source_location where) {
  command.stdin_payload(std::string(payload));
  return run_labeled(command, hook_idle_label, where);
}

RunOutput run_hook(const std::filesystem::path& root, std::string_view payload,
                   std::source_location where) {
  return run_hook(hook_idle_command(root, tool_version), payload, where);
}

}  // namespace vc
