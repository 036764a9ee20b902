// Where the tool under test is, and what starts it.
#pragma once

#include <string_view>

#include "process_run.hpp"

namespace vc {

// Finds the executable (VYR_BIN, a path or a program name looked up on PATH; else the built
// path; else next to the suite) and returns a command for it, wrapped in VYR_RUNNER's words
// (split as a shell would, without command substitution) when that is set. Fails the case with
// "vyr binary must be built: <error>" when no file is found.
process_command locate_tool(std::string_view name = "vyr");

}  // namespace vc
