// Looking around a sandbox after a run.
#pragma once

#include <filesystem>
#include <vector>

namespace vc {

// True when the path can be queried at all, as a file or as a directory (links followed).
bool path_exists(const std::filesystem::path& path);

// The directories directly under <root>/vyrery, in listing order, links followed. A listing that
// cannot be opened yields nothing; entries that cannot be examined are skipped.
std::vector<std::filesystem::path> perch_directories(const std::filesystem::path& root);

}  // namespace vc
