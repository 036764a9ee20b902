// The one way plumbing and its users report a failed system call.
#pragma once

#include <string>

namespace vc {

// Throws std::system_error with the errno value and "<what>: <OS text>" as its message.
[[noreturn]] void throw_os_error(int error, const std::string& what);

}  // namespace vc
