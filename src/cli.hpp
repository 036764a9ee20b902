#pragma once

#include <cstdio>

namespace vyr {

// Exit status for a command line that cannot be parsed: no subcommand, an unknown one, a bad
// option or a missing argument.
inline constexpr int usage_exit_code = 2;

// Parses the command line and runs the chosen subcommand, returning the process exit status.
// Help and version go to `out` (one that cannot be written is one "vyr: " line on `err` and exit
// status 1); a refused command line goes to `err` as one "vyr: " line saying
// what was wrong and one line naming the help, with exit status usage_exit_code. A refused
// `hook-idle` command line is the exception: it gets one diagnostic on standard error and exit
// status 0, since a Stop hook's exit status steers its host.
int run_cli(int argc, char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace vyr
