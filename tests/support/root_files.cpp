#include "root_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "standard_fixtures.hpp"
#include "text_view.hpp"
#include "unique_fd.hpp"

namespace vc {

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  const auto write_error = [&path](int error) {
    return std::system_error(error, std::generic_category(), "cannot write " + display(path));
  };
  unique_fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) throw write_error(errno);
  if (const int error = write_all(fd.get(), bytes); error != 0) throw write_error(error);
  // A failed close can be the first report of a failed write.
  if (::close(fd.release()) != 0 && errno != EINTR) throw write_error(errno);
}

void write_sentinel(const std::filesystem::path& root, std::string_view version) {
  write_file(root / sentinel_file_name, sentinel_text(version));
}

void write_raw_sentinel(const std::filesystem::path& root, std::string_view content) {
  write_file(root / sentinel_file_name, content);
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  const unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  std::string content;
  if (read_to_end(fd.get(), content) != 0 || !is_valid_utf8(content)) return std::nullopt;
  return content;
}

std::optional<std::string> read_sentinel(const std::filesystem::path& root) {
  return read_text_file(root / sentinel_file_name);
}

void write_changelog(const std::filesystem::path& root) {
  write_file(root / changelog_file_name, six_entry_changelog);
}

void write_upgrade_fixtures(const std::filesystem::path& root, std::string_view seen_version) {
  write_changelog(root);
  write_sentinel(root, seen_version);
}

}  // namespace vc
