#pragma once

#include <string>
#include <string_view>

namespace vyr {

// `message` made safe to print on one line: control characters, line breaks included, are
// written as escapes (\n, \r, \t, \xNN).
std::string single_line(std::string_view message);

// Writes "vyr: <message>" as one line to standard error. Never throws and never raises SIGPIPE;
// a diagnostic that cannot be written is dropped.
void print_diagnostic(std::string_view message) noexcept;

}  // namespace vyr
