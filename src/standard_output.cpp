/*
 * Writes text through stdio, then words any failure from the errno left behind.
 */
#include "standard_output.hpp"

#include <cerrno>
#include <cstring>

#include "failure.hpp"

namespace vyr {

bool write_whole(std::FILE* stream, std::string_view text) {
  // Otherwise a stale error could pass for this write's reason.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  return std::fflush(stream) == 0 && written;
}

std::string write_failure(std::string_view what) {
  // Read first: building the string may change errno.
  const int error = errno;
  std::string text = "cannot write " + std::string(what);
  if (error != 0) text.append(": ").append(system_reason(error));
  return text;
}

}  // namespace vyr
