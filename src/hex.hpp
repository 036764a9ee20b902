// Bytes written as hexadecimal digits, the one way vyr does it: random ids, escapes in
// diagnostics, and perch names in sentinels (%XX, upper case, as stored sentinels hold them).
#pragma once

#include <string>

namespace vyr {

enum class hex_case { lower, upper };

// Appends the two digits of `byte` to `out`.
inline void append_hex(std::string& out, unsigned char byte, hex_case letters = hex_case::lower) {
  const char* digits = letters == hex_case::upper ? "0123456789ABCDEF" : "0123456789abcdef";
  out += digits[byte >> 4];
  out += digits[byte & 0xf];
}

}  // namespace vyr
