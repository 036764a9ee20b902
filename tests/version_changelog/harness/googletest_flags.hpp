// The GoogleTest flags the suite passes through. GoogleTest answers a flag it cannot take (one it
// does not know, a value missing or not a number) by printing its help and running nothing, with
// exit status 0, and a flag file it cannot open by aborting; the suite refuses both instead.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "harness/run_options.hpp"

namespace vc::harness {

// The flags with each --gtest_flagfile replaced by the flags its lines hold, refused when a file
// cannot be read, holds a line that is not a GoogleTest flag, or names another flag file.
std::variant<std::vector<std::string>, option_error> expand_flag_files(
    const std::vector<std::string>& flags);

// Initialises GoogleTest with the program name and the flags, and refuses the first flag its
// parser left unparsed. Its help, printed for such a flag, is held back from stdout.
std::optional<option_error> init_googletest(std::string program_name,
                                            std::vector<std::string> flags);

}  // namespace vc::harness
