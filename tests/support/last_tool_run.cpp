#include "last_tool_run.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "text_view.hpp"

namespace vc {
namespace {

// How much of each stream a report shows.
constexpr std::size_t shown_bytes = 4096;

struct kept_run {
  process_command command;
  tool_run_outcome outcome;
};

thread_local std::optional<kept_run> last_run;

bool needs_quotes(std::string_view word) {
  return word.empty() || std::ranges::any_of(word, [](unsigned char c) {
           return c <= ' ' || c == 0x7f || c == '"' || c == '\'' || c == '\\';
         });
}

std::string stream_line(std::string_view name, const std::string& bytes) {
  std::string line = "  " + std::string(name) + ": ";
  if (bytes.empty()) return line + "(empty)\n";
  const std::size_t size = bytes.size();
  line += vc::quoted(std::string_view(bytes).substr(0, shown_bytes));
  line += size <= shown_bytes ? " (" + std::to_string(size) + " bytes)"
                              : " (first " + std::to_string(shown_bytes) + " of " +
                                    std::to_string(size) + " bytes)";
  return line + "\n";
}

}  // namespace

std::string command_words(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) {
    if (!joined.empty()) joined += ' ';
    joined += needs_quotes(word) ? vc::quoted(word) : word;
  }
  return joined;
}

void remember_tool_run(const process_command& command, tool_run_outcome outcome) {
  last_run = kept_run{command, std::move(outcome)};
}

void forget_last_tool_run() {
  last_run.reset();
}

std::string last_tool_run_report() {
  if (!last_run) return "";
  const process_command& command = last_run->command;
  const tool_run_outcome& outcome = last_run->outcome;
  std::string report = "last tool run:\n";
  report +=
      "  arguments: " + (command.args.empty() ? "(none)" : command_words(command.args)) + "\n";
  report += "  executable: " + command_words({command.program}) + "\n";
  if (!command.wrapper.empty()) report += "  runner: " + command_words(command.wrapper) + "\n";
  if (!outcome.ending.empty()) {
    report += "  ended: " + outcome.ending + "\n";
  } else if (outcome.output) {
    report += "  ended: " + outcome.output->status.text() + "\n";
  }
  if (outcome.output) {
    report += stream_line("stdout", outcome.output->stdout_bytes);
    report += stream_line("stderr", outcome.output->stderr_bytes);
  }
  return report;
}

}  // namespace vc
