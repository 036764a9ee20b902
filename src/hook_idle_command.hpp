#pragma once

namespace vyr {

// The `vyr hook-idle` subcommand, the hook's process adapter: reads the environment and standard
// input, runs the hook and prints its diagnostics on standard error through print_diagnostic.
// Always returns 0 and never writes to standard output, since a Stop hook's output and exit
// status steer the host.
int hook_idle_command() noexcept;

}  // namespace vyr
