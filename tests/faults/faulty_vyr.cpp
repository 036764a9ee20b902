// A stand-in for vyr that runs the real tool and breaks one behaviour around it, as VYR_FAULT
// says, so that the suite can be shown to catch that fault. Test-only: it never ships.
#include <exception>
#include <iostream>

#include "effects.hpp"
#include "fault.hpp"
#include "real_tool.hpp"
#include "run_context.hpp"
#include "triggers.hpp"

namespace {

// Distinct from anything the real tool exits with, so a broken stand-in is not taken for a fault.
constexpr int stand_in_broken = 125;

}  // namespace

int main(int argc, char** argv) {
  try {
    const faults::fault requested = faults::fault_from_environment();
    const faults::run_context context = faults::capture_context(argc, argv);
    const faults::fault active =
        faults::holds(requested.when, context) ? requested : faults::fault{};
    faults::act_before(active, context);
    const faults::real_exit real =
        faults::run_real_tool(context, active.what == faults::effect::stderr_replaced);
    faults::act_after(active, context);
    return faults::end_of_run(active, real);
  } catch (const std::exception& error) {
    std::cerr << "faulty_vyr: " << error.what() << '\n';
    return stand_in_broken;
  }
}
