#include "standard_output.hpp"

#include <cerrno>

namespace vyr {

bool write_whole(std::FILE* stream, std::string_view text) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  return std::fflush(stream) == 0 && written;
}

}  // namespace vyr
