// The boundary between a case body and GoogleTest.
#pragma once

#include "case_table.hpp"

namespace vc::harness {

// Runs the case body; any exception it lets out becomes a fatal GoogleTest failure carrying the
// exception's text, reported at the case's declaration.
void run_case_body(const case_descriptor& descriptor);

}  // namespace vc::harness
