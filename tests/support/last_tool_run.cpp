#include "last_tool_run.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <utility>

#include "env_guard.hpp"
#include "text_view.hpp"

namespace vc {
namespace {

// How much of each stream a report shows.
constexpr std::size_t shown_bytes = 4096;

using environment_changes = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct kept_run {
  process_command command;
  tool_run_outcome outcome;
  environment_changes environment;  // as the run got it: variables set first, then removed
};

thread_local std::optional<kept_run> last_run;
thread_local std::optional<std::filesystem::path> kept_sandbox;

// What the run changed in the suite's inherited environment: the case frame's variables as they
// are now, then the command's own changes; one entry per variable, the last change winning.
environment_changes run_environment(const process_command& command) {
  environment_changes changes;
  const auto change = [&changes](const std::string& name, std::optional<std::string> value) {
    std::erase_if(changes, [&name](const auto& entry) { return entry.first == name; });
    changes.emplace_back(name, std::move(value));
  };
  for (const char* name : guarded_variables) change(name, get_env(name));
  for (const auto& [name, value] : command.env_changes) change(name, value);
  std::ranges::stable_partition(changes,
                                [](const auto& entry) { return entry.second.has_value(); });
  return changes;
}

// One word for sh: bare when it holds only characters sh takes literally, else single-quoted.
std::string sh_word(std::string_view word) {
  const bool bare = !word.empty() && std::ranges::all_of(word, [](unsigned char c) {
    return std::isalnum(c) != 0 ||
           std::string_view("@%+=:,./_-").find(static_cast<char>(c)) != std::string_view::npos;
  });
  if (bare) return std::string(word);
  std::string quoted_word = "'";
  for (const char c : word) quoted_word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted_word + "'";
}

// The bytes as a printf format in single quotes: every byte outside printable ASCII, and the
// quote, as an octal escape, so the command stays on one line and holds any payload.
std::string printf_format(std::string_view bytes) {
  std::string format = "'";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '%') {
      format += "%%";
    } else if (c == '\\') {
      format += "\\\\";
    } else if (byte < ' ' || byte > '~' || c == '\'') {
      constexpr char digits[] = "01234567";
      format += {'\\', digits[byte >> 6], digits[(byte >> 3) & 7], digits[byte & 7]};
    } else {
      format += c;
    }
  }
  return format + "'";
}

// A command line for sh that runs the tool again as this run did, from any directory. A word
// holding control characters is built by printf into a shell variable first, so that the
// command stays on one line.
std::string replay_command(const kept_run& run) {
  std::string prelude;
  int built = 0;
  const auto word = [&prelude, &built](std::string_view text) {
    if (std::ranges::none_of(text, [](unsigned char c) { return c < ' ' || c == 0x7f; })) {
      return sh_word(text);
    }
    // Command substitution drops trailing newlines: a final 'x' keeps them, then goes.
    const std::string name = "vyr_replay_" + std::to_string(++built);
    prelude += name + "=$(printf " + printf_format(std::string(text) + "x") + "); ";
    return "\"${" + name + "%x}\"";
  };
  std::string line;
  if (run.command.payload) line += "printf " + printf_format(*run.command.payload) + " | ";
  line += "env";
  for (const auto& [name, value] : run.environment) {
    if (!value) line += " -u " + word(name);
  }
  for (const auto& [name, value] : run.environment) {
    if (value) line += " " + word(name + "=" + *value);
  }
  for (const std::string& argument : run.command.argv()) line += " " + word(argument);
  if (!run.command.payload) line += " </dev/null";
  return prelude + line;
}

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
  last_run = kept_run{command, std::move(outcome), run_environment(command)};
}

void note_kept_sandbox(const std::filesystem::path& root) {
  kept_sandbox = root;
}

void forget_last_tool_run() {
  last_run.reset();
  kept_sandbox.reset();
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
  report += stream_line("stdin", command.payload.value_or(""));
  std::vector<std::string> set;
  std::vector<std::string> removed;
  for (const auto& [name, value] : last_run->environment) {
    if (value) {
      set.push_back(name + "=" + *value);
    } else {
      removed.push_back(name);
    }
  }
  report += "  environment set: " + (set.empty() ? "(none)" : command_words(set)) + "\n";
  report +=
      "  environment removed: " + (removed.empty() ? "(none)" : command_words(removed)) + "\n";
  report +=
      kept_sandbox
          ? "  sandbox: kept at " + command_words({kept_sandbox->native()}) + "\n"
          : std::string("  sandbox: removed (--keep-sandbox or VYR_KEEP_SANDBOX=1 keeps it)\n");
  report += "  replay: " + replay_command(*last_run) + "\n";
  return report;
}

}  // namespace vc
