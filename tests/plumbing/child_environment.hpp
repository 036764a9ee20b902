// The environment a child process starts with.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vc {

// The suite's current environment as NAME=VALUE entries, with the changes applied in order
// (nullopt removes the variable; a later change to a name wins).
std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& changes);

}  // namespace vc
