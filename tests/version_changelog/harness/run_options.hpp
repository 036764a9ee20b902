// The harness's command line: what to select, how to report, and the parser that reads it.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vc::harness {

// The exit status of a run with a failed case, and of a refused command line.
inline constexpr int failure_exit_status = 101;

// Which cases run: name filters, skips and the ignored-case switch.
struct selection_options {
  std::vector<std::string> filters;  // OR-ed; none selects every case
  std::vector<std::string> skips;    // applied after the filters
  bool exact = false;                // filters and skips must equal the whole name
  bool ignored_only = false;         // --ignored: run only ignored cases (there are none)
  bool empty_passes = false;         // --no-tests=pass: selecting no case is not a failure

  bool operator==(const selection_options&) const = default;
};

enum class color_choice { automatic, always, never };

// Everything the harness's own part of the command line says.
struct run_options {
  selection_options selection;
  bool help = false;
  bool list = false;
  bool include_ignored = false;
  bool nocapture = false;
  bool show_output = false;
  bool quiet = false;
  color_choice color = color_choice::automatic;
  std::optional<unsigned> test_threads;  // validated only: cases never overlap anyway
  std::optional<unsigned> run_timeout;   // seconds a tool run may take; none waits
  bool keep_sandbox = false;             // a failed case's sandbox is left for a replay

  bool operator==(const run_options&) const = default;
};

// A command line the harness refuses; the text follows "error: " on stderr.
struct option_error {
  std::string message;

  bool operator==(const option_error&) const = default;
};

// Parses the harness's arguments (program name excluded).
std::variant<run_options, option_error> parse_options(const std::vector<std::string>& arguments);

// Takes the run timeout from VYR_RUN_TIMEOUT's value when the command line gave none; an empty
// value counts as unset. Refuses a value that is not a positive number of seconds.
std::optional<option_error> take_run_timeout_from_environment(run_options& options,
                                                              const char* environment_value);

// Turns keeping failed cases' sandboxes on when VYR_KEEP_SANDBOX is 1; empty or 0 leave the
// command line's choice. Refuses any other value.
std::optional<option_error> take_keep_sandbox_from_environment(run_options& options,
                                                               const char* environment_value);

// The usage text printed for -h/--help.
std::string usage_text(const std::string& program_name);

}  // namespace vc::harness
