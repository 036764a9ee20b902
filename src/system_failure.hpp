#pragma once

#include <cerrno>
#include <string>
#include <system_error>

namespace vyr {

// Throws the current errno as a std::system_error whose message reads "cannot <what>: <OS text>".
[[noreturn]] inline void throw_errno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), "cannot " + what);
}

}  // namespace vyr
