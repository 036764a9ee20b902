// Runs the real vyr under faulty_vyr, with the same arguments, environment and input.
#pragma once

#include "run_context.hpp"

namespace faults {

// How the real tool ended.
struct real_exit {
  int code = 0;    // its exit code, when it exited
  int signal = 0;  // the signal that ended it, or 0
};

// Runs the real tool to completion. Its stdout and stderr are faulty_vyr's own, except that
// stderr goes to /dev/null when discard_stderr is set. Throws std::system_error when it
// cannot be started or waited for.
real_exit run_real_tool(const run_context& context, bool discard_stderr);

}  // namespace faults
