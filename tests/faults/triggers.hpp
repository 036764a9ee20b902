// Whether a fault acts on this run.
#pragma once

#include "fault.hpp"
#include "run_context.hpp"

namespace faults {

bool holds(trigger when, const run_context& context);

}  // namespace faults
