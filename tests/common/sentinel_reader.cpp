/*
 * Checks the kind of file at the sentinel's path before reading it; a check that fails counts as
 * no sentinel.
 */
#include "sentinel_reader.hpp"

#include <system_error>

#include "file_io.hpp"
#include "home_paths.hpp"

namespace vc {

std::optional<std::string> sentinel_bytes(const std::filesystem::path& home) {
  const std::filesystem::path path = sentinel_path(home);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return read_file(path);
}

}  // namespace vc
