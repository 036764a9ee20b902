// The last tool run of the case on this thread, shown after the case's failure message.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "process_run.hpp"

namespace vc {

// How a kept run ended: its output when it started, and a note when it did not end on its own.
struct tool_run_outcome {
  std::optional<RunOutput> output = {};  // what it wrote (until killed, when it timed out)
  std::string ending = {};               // why it was stopped or never started; empty when it ended
};

// Keeps the run as this thread's last, replacing the one before.
void remember_tool_run(const process_command& command, tool_run_outcome outcome);

// Names the sandbox of the failing case on this thread as kept, for the report.
void note_kept_sandbox(const std::filesystem::path& root);

// Forgets this thread's last run and kept sandbox, as a case starts.
void forget_last_tool_run();

// A block describing this thread's last run: the tool's arguments, the executable, the runner
// when there is one, how it ended, both streams and the standard input quoted with control
// characters escaped and cut at 4 KiB each, the environment it got (variables set, then
// removed), whether its sandbox was kept, and a command line that runs it again from sh. Empty
// when no run is kept.
std::string last_tool_run_report();

// Words joined by spaces; a word that is empty or holds white space, quotes or control
// characters is shown quoted.
std::string command_words(const std::vector<std::string>& words);

}  // namespace vc
