#pragma once

#include <ostream>

namespace vyr {

// Exit status for a command line that cannot be parsed: no subcommand, an unknown one, a bad
// option or a missing argument.
inline constexpr int usage_exit_code = 2;

// Parses the command line and runs the chosen subcommand, returning the process exit status.
// Help and version go to `out`; usage errors go to `err` as the usage text followed by one
// "vyr: " line, with exit status usage_exit_code.
int run_cli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace vyr
