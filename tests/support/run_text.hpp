// The captured output of a run as text.
#pragma once

#include <string>

#include "process_run.hpp"

namespace vc {

// Standard output and standard error decoded as UTF-8, each invalid sequence replaced by U+FFFD.
std::string stdout_text(const RunOutput& output);
std::string stderr_text(const RunOutput& output);

}  // namespace vc
