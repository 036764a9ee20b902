#include "permission_override.hpp"

#include <unistd.h>

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "file_io.hpp"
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

process_command through_setpriv(process_command command) {
  process_command wrapped = std::move(command);
  std::vector<std::string> wrapper{"setpriv"};
  wrapper.insert(wrapper.end(), drop_overrides.begin(), drop_overrides.end());
  wrapper.insert(wrapper.end(), wrapped.wrapper.begin(), wrapped.wrapper.end());
  wrapped.wrapper = std::move(wrapper);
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
    process_command started;
    started.program = "true";
    process_command refused;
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

process_command without_permission_override(process_command command) {
  if (!running_as_root() || !permissions_bind()) return command;
  return through_setpriv(std::move(command));
}

}  // namespace vc
