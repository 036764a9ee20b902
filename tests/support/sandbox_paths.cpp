/*
 * Answers questions about what a run left on disk, through error_code overloads, so file system
 * errors do not throw.
 */
#include "sandbox_paths.hpp"

#include <system_error>

#include "home_paths.hpp"

namespace vc {

namespace fs = std::filesystem;

bool path_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

std::vector<fs::path> perch_directories(const fs::path& root) {
  std::vector<fs::path> found;
  std::error_code error;
  fs::directory_iterator entry(root / vc::perch_directory_name, error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    // Kept apart from error, which ends the loop: one entry that cannot be examined must not cut
    // the listing short.
    std::error_code type_error;
    if (fs::is_directory(entry->path(), type_error)) found.push_back(entry->path());
  }
  return found;
}

}  // namespace vc
