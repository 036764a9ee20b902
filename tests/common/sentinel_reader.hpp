// The one reader of a home's sentinel for the tests outside the suite.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vc {

// The sentinel's bytes, whatever they are, when it is a regular file the test can read; none
// otherwise (a named pipe is never opened, so reading never blocks).
std::optional<std::string> sentinel_bytes(const std::filesystem::path& home);

}  // namespace vc
