// Whole-file reads and writes for the faults that edit the sandbox.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace faults {

// The file's bytes, or none when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Creates or replaces the file with exactly these bytes; throws std::system_error on failure.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace faults
