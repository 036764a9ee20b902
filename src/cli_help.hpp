#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vyr {

// The help of `vyr --help`: every subcommand with its arguments on one page, in the layout
// help2man turns into the manual page. Lines fit 80 columns.
std::string main_help();

// The help of one subcommand (`vyr help status`, `vyr status --help`), or nothing for a name that
// is not a subcommand.
std::optional<std::string> subcommand_help(std::string_view name);

}  // namespace vyr
