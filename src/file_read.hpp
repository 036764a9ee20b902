#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>

#include "home_file.hpp"
#include "text_pages.hpp"

namespace vyr {

enum class read_status {
  ok,           // the whole content was read
  missing,      // nothing exists at the path
  too_large,    // more than the limit would have to be read
  not_regular,  // a symbolic link, directory, device, FIFO or socket, which is never read
  failed,       // any other error; `error` holds errno
};

// The outcome of a bounded read.
struct bounded_read {
  read_status status = read_status::failed;
  text_pages content;  // the whole content when status is ok
  // Metadata of the opened file, taken from the descriptor that was read; with not_regular, of
  // what was found instead (its st_mode tells the kind).
  struct stat info = {};
  int error = 0;  // errno when status is failed
};

// Reads the regular file at `path` whole when it holds at most `limit` bytes, opened through
// open_home_file: opening never blocks, so a FIFO placed at the path cannot hang the caller, and
// a link in the file's own name is followed only with final_link::follow.
bounded_read read_regular_file(const std::filesystem::path& path, std::size_t limit,
                               final_link link = final_link::refuse);

// Same as read_regular_file, for `name` relative to the open directory `dir_fd`.
bounded_read read_regular_file_at(int dir_fd, const char* name, std::size_t limit,
                                  final_link link = final_link::refuse);

// Reads the open descriptor `fd` (a pipe, for instance) up to end of input, when at most `limit`
// bytes arrive. Reading stops as soon as the limit is passed.
bounded_read read_stream(int fd, std::size_t limit);

// Reads `fd` and throws the bytes away, up to end of input or `limit` bytes, whichever comes
// first; a read error ends it too. Returns how many bytes were read.
std::size_t discard_stream(int fd, std::size_t limit) noexcept;

}  // namespace vyr
