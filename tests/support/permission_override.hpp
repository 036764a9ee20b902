// Runs on which file permissions bind even when the tests run as root.
#pragma once

#include <string>

#include "process_run.hpp"

namespace vc {

// Whether file permissions hold for runs made through without_permission_override: always for
// an ordinary user; for root only when a run without the capabilities that override them is
// really refused a file it has no permission for.
bool permissions_bind();

// Why permissions_bind() is false, for a visible skip.
std::string permissions_do_not_bind_reason();

// The command, started without the capabilities that override file permissions when the tests
// run as root (through setpriv); unchanged otherwise.
process_command without_permission_override(process_command command);

}  // namespace vc
