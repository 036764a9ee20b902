// Pipes, and whole-buffer reads and writes on file descriptors.
#pragma once

#include <string>
#include <string_view>

#include "unique_fd.hpp"

namespace vc {

// The tool's own owner of a descriptor: one unique_fd for the tool and its tests.
using vyr::unique_fd;

// The two ends of a pipe.
struct pipe_ends {
  unique_fd read_end;
  unique_fd write_end;
};

// A close-on-exec pipe whose ends are numbered above the standard streams, so that
// installing them as a child's 0, 1 and 2 never overwrites one with another.
// Throws std::system_error "cannot create pipe: <OS text>".
pipe_ends make_pipe();

// Writes every byte, retrying after EINTR and short writes; 0 or the errno of the failure.
int write_all(int fd, std::string_view bytes) noexcept;

// Appends everything up to end of file to out, retrying after EINTR; 0 or the errno.
int read_to_end(int fd, std::string& out);

}  // namespace vc
