#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace vyr {

// The subcommand a mistyped one was most likely meant to be: the closest by edit distance (a
// swap of two neighbouring characters counts as one edit), when it is close enough to be a typo
// rather than another word.
std::optional<std::string_view> closest_subcommand(std::string_view typo);

// The same among `names`, such as the long options a subcommand takes.
std::optional<std::string_view> closest_name(std::string_view typo,
                                             std::span<const std::string_view> names);

}  // namespace vyr
