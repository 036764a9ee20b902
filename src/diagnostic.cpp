#include "diagnostic.hpp"

#include <unistd.h>

#include <cerrno>

#include "hex.hpp"

namespace vyr {

namespace {

// The code point of the well-formed UTF-8 sequence at the start of `text`, and its length; a
// length of 0 when the sequence is not well formed (overlong, surrogate, truncated, too large).
struct decoded {
  char32_t code_point = 0;
  std::size_t length = 0;
};

decoded decode_utf8(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t code_point = 0;
  char32_t minimum = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code_point = lead & 0x1f;
    minimum = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code_point = lead & 0x0f;
    minimum = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code_point = lead & 0x07;
    minimum = 0x10000;
  } else {
    return {};
  }
  if (text.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xc0) != 0x80) return {};
    code_point = (code_point << 6) | (byte & 0x3f);
  }
  if (code_point < minimum || code_point > 0x10ffff) return {};
  if (code_point >= 0xd800 && code_point <= 0xdfff) return {};
  return {code_point, length};
}

// C1 controls, and the bidirectional embeddings, overrides and isolates, which reorder the text
// that follows them on a terminal.
bool is_hidden_control(char32_t code_point) {
  return (code_point >= 0x80 && code_point <= 0x9f) ||
         (code_point >= 0x202a && code_point <= 0x202e) ||
         (code_point >= 0x2066 && code_point <= 0x2069);
}

void append_byte_escape(std::string& line, unsigned char byte) {
  line += "\\x";
  append_hex(line, byte);
}

void append_code_point_escape(std::string& line, char32_t code_point) {
  line += "\\u";
  append_hex(line, static_cast<unsigned char>(code_point >> 8));
  append_hex(line, static_cast<unsigned char>(code_point & 0xff));
}

}  // namespace

std::string single_line(std::string_view message) {
  std::string line;
  line.reserve(message.size());
  while (!message.empty()) {
    const char c = message.front();
    const auto byte = static_cast<unsigned char>(c);
    std::size_t consumed = 1;
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      append_byte_escape(line, byte);
    } else if (byte < 0x80) {
      line += c;
    } else if (const decoded sequence = decode_utf8(message); sequence.length == 0) {
      // Not UTF-8: a terminal in an 8-bit mode could take the byte for a C1 control.
      append_byte_escape(line, byte);
    } else {
      consumed = sequence.length;
      if (is_hidden_control(sequence.code_point)) {
        append_code_point_escape(line, sequence.code_point);
      } else {
        line.append(message.substr(0, consumed));
      }
    }
    message.remove_prefix(consumed);
  }
  return line;
}

void print_diagnostic(std::string_view message) noexcept {
  try {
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
