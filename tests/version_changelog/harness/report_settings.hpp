// How the report looks, decided from the command line and the terminal.
#pragma once

#include "harness/report_format.hpp"
#include "harness/run_options.hpp"

namespace vc::harness {

// The report style the options ask for; --color auto colours only when stdout is a terminal.
report_style report_style_for(const run_options& options);

}  // namespace vc::harness
