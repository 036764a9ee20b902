#include "permission_override.hpp"

#include <unistd.h>

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "root_files.hpp"
#include "sandbox.hpp"

namespace vc {
namespace {

// Root keeps its other powers; only those that read and write past permission bits go.
const std::vector<std::string> drop_overrides = {"--bounding-set=-dac_override,-dac_read_search",
                                                 "--"};

bool running_as_root() {
  return ::geteuid() == 0;
}

Command through_setpriv(Command command) {
  Command wrapped = command;
  wrapped.program = "setpriv";
  wrapped.args = drop_overrides;
  wrapped.args.push_back(command.program);
  wrapped.args.insert(wrapped.args.end(), command.args.begin(), command.args.end());
  return wrapped;
}

// A run without the overrides can start, and is refused a file that grants nobody anything
// (an inheritable capability set can keep an override that the bounding set no longer has).
bool overrides_drop() {
  try {
    const Sandbox sandbox;
    const std::filesystem::path locked = sandbox.root() / "no-permissions";
    write_file(locked, "x");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    Command started;
    started.program = "true";
    Command refused;
    refused.program = "cat";
    refused.args = {locked.native()};
    return run(through_setpriv(started)).status.success() &&
           !run(through_setpriv(refused)).status.success();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool permissions_bind() {
  static const bool bind = !running_as_root() || overrides_drop();
  return bind;
}

std::string permissions_do_not_bind_reason() {
  return "running as root, and setpriv cannot drop the capabilities that override file "
         "permissions here: a permission this test depends on would not hold";
}

Command without_permission_override(Command command) {
  if (!running_as_root() || !permissions_bind()) return command;
  return through_setpriv(std::move(command));
}

}  // namespace vc
