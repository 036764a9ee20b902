// Test helper: what a step's failed check reports.
#pragma once

#include <string>

#include "check.hpp"

namespace vc::testing {

// The message of the case_failure the step throws, or "(no failure)" when it returns.
inline std::string failure_of(void (*step)()) {
  try {
    step();
  } catch (const case_failure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

}  // namespace vc::testing
