/*
 * Builds the paths of the sentinel, its lock, the vyrery directory and a spool by joining fixed
 * names, without touching the file system.
 */
#include "qmx_home.hpp"

namespace vyr {

std::filesystem::path sentinel_path(const std::filesystem::path& qmx_home) {
  return qmx_home / "last-seen-version.json";
}

std::filesystem::path sentinel_lock_path(const std::filesystem::path& qmx_home) {
  return qmx_home / "last-seen-version.json.lock";
}

std::filesystem::path vyrery_path(const std::filesystem::path& qmx_home) {
  return qmx_home / "vyrery";
}

std::filesystem::path spool_path(const std::filesystem::path& perch) {
  return perch / "spool.db";
}

}  // namespace vyr
