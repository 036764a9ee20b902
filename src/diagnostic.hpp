#pragma once

#include <string>
#include <string_view>

namespace vyr {

// `message` made safe to print on one line and to show on a terminal: C0 controls, line breaks
// included, are written as escapes (\n, \r, \t, \xNN), and so are bytes that are not UTF-8
// (\xNN), C1 controls and the bidirectional embeddings, overrides and isolates (\uNNNN).
std::string single_line(std::string_view message);

// Writes "vyr: <message>" as one line to standard error. Never throws; a diagnostic that cannot
// be written is dropped (main ignores SIGPIPE, so a closed pipe is such a failure).
void print_diagnostic(std::string_view message) noexcept;

}  // namespace vyr
