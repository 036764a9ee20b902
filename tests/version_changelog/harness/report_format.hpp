// The text of the harness's report, as pure functions of what happened.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vc::harness {

enum class case_outcome { passed, failed, ignored };

// One finished case: its name, outcome, and what it wrote (captured notes, then failure texts).
struct case_report {
  std::string name;
  case_outcome outcome = case_outcome::passed;
  std::string output;
};

// How the report is written.
struct report_style {
  bool quiet = false;        // one character per case
  bool color = false;        // ANSI colours on results
  bool show_output = false;  // a "successes:" section with the passing cases' output
};

// The counts of the closing line.
struct run_totals {
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t measured = 0;
  std::size_t filtered_out = 0;
  double seconds = 0.0;
};

// The --list output: "NAME: test" per case, then the count line (omitted when quiet).
std::string list_text(std::span<const std::string> names, bool quiet);

// The header: a blank line and "running N tests".
std::string run_header(std::size_t case_count);

// Written before a case runs, so that a hang shows where: "test NAME ... " (nothing when quiet).
std::string case_start_text(std::string_view name, const report_style& style);

// Written after a case: "ok", "FAILED" or "ignored" with a line break, or one character when quiet.
std::string case_result_text(case_outcome outcome, const report_style& style);

// The notice about a case still running long after its start, on lines of its own; the case's
// start text is written again after it, so that its result still completes a whole line.
std::string slow_case_text(std::string_view name, std::chrono::seconds running_for,
                           const report_style& style);

// A failure as it appears in the case's output block.
std::string failure_text(const char* file, int line, std::string_view message);

// The totals of a run over the given reports; cases in the table that did not run are filtered out.
run_totals tally(std::span<const case_report> reports, std::size_t table_size, double seconds);

// Everything after the last case: the successes and failures sections, then the closing line.
std::string run_footer(std::span<const case_report> reports, const run_totals& totals,
                       const report_style& style);

}  // namespace vc::harness
