#pragma once

#include <cerrno>
#include <string>
#include <string_view>

namespace vyr {

// How every failure reads: "cannot <what>: <reason>".
std::string failure_message(std::string_view what, std::string_view reason);

// vyr's one way to report a failure: a std::runtime_error with failure_message() as its text,
// caught once, where the command reports it.
[[noreturn]] void fail(std::string_view what, std::string_view reason);

// The system's text for `error`, as every reason is written: starting in lower case.
std::string system_reason(int error);

// fail() with the current errno as the reason.
[[noreturn]] inline void throw_errno(std::string_view what) {
  fail(what, system_reason(errno));
}

}  // namespace vyr
