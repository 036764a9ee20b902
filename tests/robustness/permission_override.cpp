/*
 * Puts setpriv in front of a command when the tests run as root, provided that a trial run has
 * shown it can start a program with the overriding capabilities dropped.
 */
#include "permission_override.hpp"

#include <unistd.h>

#include <exception>
#include <string>
#include <vector>

namespace robustness {
namespace {

// Root keeps its other powers; only those that read and write past permission bits go.
const std::vector<std::string> drop_overrides = {"--bounding-set=-dac_override,-dac_read_search",
                                                 "--"};

bool running_as_root() {
  return ::geteuid() == 0;
}

vc::process_command through_setpriv(vc::process_command command) {
  vc::process_command wrapped = std::move(command);
  std::vector<std::string> wrapper{"setpriv"};
  wrapper.insert(wrapper.end(), drop_overrides.begin(), drop_overrides.end());
  // The command's own wrapper comes after setpriv's "--", so a strace there starts without the
  // capabilities too.
  wrapper.insert(wrapper.end(), wrapped.wrapper.begin(), wrapped.wrapper.end());
  wrapped.wrapper = std::move(wrapper);
  return wrapped;
}

bool can_drop_overrides() {
  try {
    vc::process_command probe;
    probe.program = "true";
    return vc::run(through_setpriv(probe)).status.success();
  } catch (const std::exception&) {
    // A trial that throws counts as a no.
    return false;
  }
}

}  // namespace

bool permissions_bind() {
  // Worked out once per process; for an ordinary user the || ends before the trial, so setpriv is
  // not needed.
  static const bool bind = !running_as_root() || can_drop_overrides();
  return bind;
}

vc::process_command without_permission_override(vc::process_command command) {
  if (!running_as_root() || !permissions_bind()) return command;
  return through_setpriv(std::move(command));
}

}  // namespace robustness
