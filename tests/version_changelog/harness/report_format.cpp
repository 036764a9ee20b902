/*
 * Builds the console report as strings and writes nothing itself. A run uses run_header, then
 * case_start_text and case_result_text around each case, and finally tally and run_footer over the
 * collected reports. The pieces rely on each other's line breaks: a start text leaves its line
 * open for the result, and quiet results leave theirs open until the footer. list_text serves
 * listing the cases instead of running them.
 */
#include "harness/report_format.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "text_view.hpp"

namespace vc::harness {
namespace {

constexpr std::string_view green = "\x1b[32m";
constexpr std::string_view red = "\x1b[31m";
constexpr std::string_view yellow = "\x1b[33m";
constexpr std::string_view reset = "\x1b[0m";

std::string painted(std::string_view text, std::string_view color, const report_style& style) {
  if (!style.color) return std::string(text);
  std::string out(color);
  out += text;
  out += reset;
  return out;
}

// "1 test", "2 tests", "0 benchmarks".
std::string counted(std::size_t count, std::string_view noun) {
  std::string out = std::to_string(count) + " " + std::string(noun);
  if (count != 1) out += "s";
  return out;
}

std::string two_decimals(double value) {
  // The buffer leaves room for 29 digits before the point. to_chars ignores the locale, so 1.234
  // becomes "1.23" everywhere.
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, 2);
  return std::string(buffer.data(), result.ptr);
}

// A titled section: the output blocks of the cases that wrote something, then all their names.
std::string section(std::string_view title, std::span<const case_report> reports,
                    case_outcome outcome) {
  std::string blocks;
  std::vector<std::string> names;
  for (const case_report& report : reports) {
    if (report.outcome != outcome) continue;
    names.push_back(report.name);
    // A case without output gets no block but stays in the list of names: if b wrote something and
    // a did not, the section shows b's block, then a and b.
    if (report.output.empty()) continue;
    blocks += "---- " + report.name + " stdout ----\n" + report.output + "\n";
  }
  const std::string heading = "\n" + std::string(title) + ":\n";
  std::string out = heading;
  if (!blocks.empty()) out += "\n" + blocks;
  out += heading;
  // Only the names are sorted; the blocks above keep the order of the reports.
  std::ranges::sort(names);
  for (const std::string& name : names) out += "    " + name + "\n";
  return out;
}

}  // namespace

std::string list_text(std::span<const std::string> names, bool quiet) {
  std::string out;
  for (const std::string& name : names) out += name + ": test\n";
  if (quiet) return out;
  // With no names there is nothing to set apart, and the text is just "0 tests, 0 benchmarks".
  if (!names.empty()) out += "\n";
  return out + counted(names.size(), "test") + ", " + counted(0, "benchmark") + "\n";
}

std::string run_header(std::size_t case_count) {
  return "\nrunning " + counted(case_count, "test") + "\n";
}

std::string case_start_text(std::string_view name, const report_style& style) {
  if (style.quiet) return "";
  return "test " + std::string(name) + " ... ";
}

std::string case_result_text(case_outcome outcome, const report_style& style) {
  switch (outcome) {
    case case_outcome::passed:
      // Quiet marks carry no line break, so that they run together as in "..F.".
      return style.quiet ? painted(".", green, style) : painted("ok", green, style) + "\n";
    case case_outcome::failed:
      return style.quiet ? painted("F", red, style) : painted("FAILED", red, style) + "\n";
    case case_outcome::ignored:
      return style.quiet ? painted("i", yellow, style) : painted("ignored", yellow, style) + "\n";
  }
  return "";
}

std::string slow_case_text(std::string_view name, std::chrono::seconds running_for,
                           const report_style& style) {
  // The leading break leaves the open "test NAME ... " line. In quiet mode case_start_text is
  // empty, so later marks go on at the start of a new line.
  return "\ntest " + std::string(name) + " has been running for over " +
         std::to_string(running_for.count()) + " seconds\n" + case_start_text(name, style);
}

std::string failure_text(const char* file, int line, std::string_view message) {
  std::string out = "failed";
  if (file != nullptr) out += " at " + std::string(file) + ":" + std::to_string(line);
  out += ":\n";
  // What the tool wrote may be part of the message: its control characters must not act on the
  // console or a CI log.
  out += escape_control_characters(message);
  if (!out.ends_with('\n')) out += "\n";
  return out;
}

run_totals tally(std::span<const case_report> reports, std::size_t table_size, double seconds) {
  run_totals totals;
  for (const case_report& report : reports) {
    switch (report.outcome) {
      case case_outcome::passed:
        ++totals.passed;
        break;
      case case_outcome::failed:
        ++totals.failed;
        break;
      case case_outcome::ignored:
        ++totals.ignored;
        break;
    }
  }
  // The counts are unsigned, so the comparison keeps the subtraction from wrapping when there are
  // more reports than table entries; 10 known cases and 4 reports give 6.
  totals.filtered_out = table_size > reports.size() ? table_size - reports.size() : 0;
  totals.seconds = seconds;
  return totals;
}

std::string run_footer(std::span<const case_report> reports, const run_totals& totals,
                       const report_style& style) {
  std::string out;
  // Neither section covers ignored cases, so their output is not printed and only their number
  // appears.
  if (style.show_output) out += section("successes", reports, case_outcome::passed);
  if (totals.failed > 0) out += section("failures", reports, case_outcome::failed);
  out += "\ntest result: ";
  // Only failures decide the verdict; a run of ignored cases, or of none, is "ok".
  out += totals.failed == 0 ? painted("ok", green, style) : painted("FAILED", red, style);
  out += ". " + std::to_string(totals.passed) + " passed; " + std::to_string(totals.failed) +
         " failed; " + std::to_string(totals.ignored) + " ignored; " +
         std::to_string(totals.measured) + " measured; " + std::to_string(totals.filtered_out) +
         " filtered out; finished in " + two_decimals(totals.seconds) + "s\n\n";
  return out;
}

}  // namespace vc::harness
