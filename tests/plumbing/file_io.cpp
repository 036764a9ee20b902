#include "file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "fd_io.hpp"

namespace vc {

std::optional<std::string> read_file(const std::filesystem::path& path) {
  const unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  std::string content;
  if (read_to_end(fd.get(), content) != 0) return std::nullopt;
  return content;
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  const auto write_error = [&path](int error) {
    return std::system_error(error, std::generic_category(), "cannot write " + path.string());
  };
  // Missing parents are created; when that fails, opening the file says why.
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  unique_fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) throw write_error(errno);
  if (const int error = write_all(fd.get(), bytes); error != 0) throw write_error(error);
  // A failed close can be the first report of a failed write.
  if (::close(fd.release()) != 0 && errno != EINTR) throw write_error(errno);
}

}  // namespace vc
