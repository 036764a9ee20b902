// The names of the files in a product home, written once, and the paths they make under a home.
// Header-only, like the standard fixtures.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "standard_fixtures.hpp"

namespace vc {

inline constexpr std::string_view perch_directory_name = "vyrery";
inline constexpr std::string_view spool_file_name = "spool.db";
inline constexpr std::string_view sentinel_file_name = "last-seen-version.json";
inline constexpr std::string_view changelog_file_name = "CHANGELOG.md";

inline std::filesystem::path perch_path(const std::filesystem::path& home,
                                        std::string_view perch = standard_perch) {
  return home / perch_directory_name / perch;
}

inline std::filesystem::path spool_path(const std::filesystem::path& home,
                                        std::string_view perch = standard_perch) {
  return perch_path(home, perch) / spool_file_name;
}

inline std::filesystem::path sentinel_path(const std::filesystem::path& home) {
  return home / sentinel_file_name;
}

// The lock the tool takes beside the sentinel.
inline std::filesystem::path sentinel_lock_path(const std::filesystem::path& home) {
  return home / (std::string(sentinel_file_name) + ".lock");
}

}  // namespace vc
