// The GoogleTest flags the suite passes through, checked before GoogleTest sees them: GoogleTest
// answers a flag it does not know by printing its help and running nothing, with exit status 0.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "harness/run_options.hpp"

namespace vc::harness {

// The first "--gtest_*" argument this GoogleTest does not know, or knows but cannot take in the
// given form (a value missing, or not a number where one is needed), as a refusal naming it.
// A --gtest_flagfile is read and its flags checked the same way; a file that cannot be read, or
// a line that is not a GoogleTest flag, is refused too.
std::optional<option_error> refused_googletest_flag(const std::vector<std::string>& flags);

// Where the flags come from: a flag file may not name another.
enum class flag_source { command_line, flag_file };
std::optional<option_error> refused_googletest_flag(const std::vector<std::string>& flags,
                                                    flag_source source);

}  // namespace vc::harness
