#include "file_read.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vyr {
namespace {

// Reads `fd` to its end into `result.content`, which first gets room for the `expected` bytes
// only, so that no page is mapped (and cleared) for nothing: the end of a file that has not grown
// meanwhile is then found with a read of one byte elsewhere. A text that goes on gets more room,
// up to `limit`: a byte read past that makes it too large, and reading stops there.
void read_to_end(int fd, std::size_t expected, std::size_t limit, bounded_read& result) {
  text_pages& text = result.content;
  text.reserve(expected);
  const auto fail = [&](read_status status, int error) {
    result.status = status;
    result.error = error;
    text = text_pages();
  };
  while (true) {
    if (text.view().size() == text.capacity()) {
      char probe = 0;
      const ssize_t got = ::read(fd, &probe, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return fail(read_status::failed, errno);
      if (got == 0) break;
      if (text.capacity() >= limit) return fail(read_status::too_large, 0);
      text.reserve(std::min(std::max<std::size_t>(text.capacity() * 2, 4096), limit));
      *text.room() = probe;
      text.grow_into_room(1);
      continue;
    }
    const ssize_t got = ::read(fd, text.room(), text.capacity() - text.view().size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(read_status::failed, errno);
    if (got == 0) break;
    text.grow_into_room(static_cast<std::size_t>(got));
  }
  result.status = read_status::ok;
}

}  // namespace

bounded_read read_regular_file(const std::filesystem::path& path, std::size_t limit,
                               final_link link) {
  return read_regular_file_at(AT_FDCWD, path.c_str(), limit, link);
}

bounded_read read_regular_file_at(int dir_fd, const char* name, std::size_t limit,
                                  final_link link) {
  const home_file file = open_home_file(dir_fd, name, O_RDONLY, 0, link);
  bounded_read result;
  result.info = file.info;
  if (!file.is_open()) {
    result.error = file.error;
    result.status = file.absent  ? read_status::missing
                    : file.error ? read_status::failed
                                 : read_status::not_regular;
    return result;
  }
  const auto size = static_cast<std::size_t>(file.info.st_size);
  if (size > limit) {
    result.status = read_status::too_large;
    return result;
  }
  read_to_end(file.fd.get(), size, limit, result);
  return result;
}

bounded_read read_stream(int fd, std::size_t limit) {
  bounded_read result;
  read_to_end(fd, 0, limit, result);
  return result;
}

std::size_t discard_stream(int fd, std::size_t limit) noexcept {
  char buffer[4096];
  std::size_t discarded = 0;
  while (discarded < limit) {
    const std::size_t room = limit - discarded;
    const ssize_t got = ::read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    discarded += static_cast<std::size_t>(got);
  }
  return discarded;
}

}  // namespace vyr
