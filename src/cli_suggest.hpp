#pragma once

#include <optional>
#include <string_view>

namespace vyr {

// The subcommand a mistyped one was most likely meant to be: the closest by edit distance (a
// swap of two neighbouring characters counts as one edit), when it is close enough to be a typo
// rather than another word.
std::optional<std::string_view> closest_subcommand(std::string_view typo);

}  // namespace vyr
