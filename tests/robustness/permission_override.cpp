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

vc::Command through_setpriv(vc::Command command) {
  vc::Command wrapped = command;
  wrapped.program = "setpriv";
  wrapped.args = drop_overrides;
  wrapped.args.push_back(command.program);
  wrapped.args.insert(wrapped.args.end(), command.args.begin(), command.args.end());
  return wrapped;
}

bool can_drop_overrides() {
  try {
    vc::Command probe;
    probe.program = "true";
    return vc::run(through_setpriv(probe)).status.success();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool permissions_bind() {
  static const bool bind = !running_as_root() || can_drop_overrides();
  return bind;
}

vc::Command without_permission_override(vc::Command command) {
  if (!running_as_root() || !permissions_bind()) return command;
  return through_setpriv(std::move(command));
}

}  // namespace robustness
