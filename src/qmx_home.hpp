#pragma once

#include <filesystem>

namespace vyr {

// Files and directories under the product home.
std::filesystem::path sentinel_path(const std::filesystem::path& qmx_home);
std::filesystem::path sentinel_lock_path(const std::filesystem::path& qmx_home);
std::filesystem::path vyrery_path(const std::filesystem::path& qmx_home);
// The spool of the perch whose directory is `perch`.
std::filesystem::path spool_path(const std::filesystem::path& perch);

}  // namespace vyr
