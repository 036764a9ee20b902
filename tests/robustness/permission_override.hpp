// Runs on which file permissions bind even when the tests run as root.
#pragma once

#include "tool_commands.hpp"

namespace robustness {

// Whether file permissions hold for runs made through without_permission_override: always for
// an ordinary user; for root only when the capabilities that override them can be dropped.
bool permissions_bind();

// The command, started without the capabilities that override file permissions when the tests
// run as root (through setpriv); unchanged otherwise.
vc::process_command without_permission_override(vc::process_command command);

}  // namespace robustness
