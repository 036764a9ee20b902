#include "diagnostic.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace vyr {

std::string single_line(std::string_view message) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  std::string line;
  line.reserve(message.size());
  for (const char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      line += "\\x";
      line += hex_digits[byte >> 4];
      line += hex_digits[byte & 0xf];
    } else {
      line += c;
    }
  }
  return line;
}

void print_diagnostic(std::string_view message) noexcept {
  try {
    // A reader that has gone away must not turn a diagnostic into a death by signal.
    ::signal(SIGPIPE, SIG_IGN);
    const std::string line = "vyr: " + single_line(message) + "\n";
    std::string_view rest = line;
    while (!rest.empty()) {
      const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return;
      }
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
  } catch (...) {
    // Out of memory while building the line: the diagnostic is dropped.
  }
}

}  // namespace vyr
