#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace vyr {

// The subcommand, or one of `options`, a mistyped subcommand was most likely meant to be: the
// closest by edit distance (a swap of two neighbouring characters counts as one edit), when it is
// close enough to be a typo rather than another word; else the subcommand that has `typo` as one
// of its hyphen-separated words ("remind" for version-remind).
std::optional<std::string_view> closest_subcommand(std::string_view typo,
                                                   std::span<const std::string_view> options = {});

// The same among `names`, such as the long options a subcommand takes.
std::optional<std::string_view> closest_name(std::string_view typo,
                                             std::span<const std::string_view> names);

}  // namespace vyr
