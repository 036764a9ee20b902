// What each fault does to the sandbox, the output and the exit of a run.
#pragma once

#include "fault.hpp"
#include "real_tool.hpp"
#include "run_context.hpp"

namespace faults {

// Acts before the real tool runs (only sentinel_written_first does).
void act_before(const fault& active, const run_context& context);

// Acts on what the real tool left behind and adds the fault's own output.
void act_after(const fault& active, const run_context& context);

// The exit status of faulty_vyr: the fault's, or the real tool's. Dies by the signal when the
// status is one.
int end_of_run(const fault& active, const real_exit& real);

}  // namespace faults
