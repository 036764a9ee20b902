// Whole-file reads and writes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vc {

// The file's bytes, or none when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Creates or replaces the file with exactly these bytes, creating missing parent directories.
// Throws std::system_error "cannot write <path>: <OS text>".
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vc
