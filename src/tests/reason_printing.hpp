// Shows a hook_reason by its name in the tests' failure messages.
#pragma once

#include <ostream>

#include "hook_report.hpp"

namespace vyr {

inline void PrintTo(hook_reason reason, std::ostream* out) {
  *out << entry_of(reason).name;
}

}  // namespace vyr
