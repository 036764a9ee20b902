// Writers and readers of the files directly under the sandbox root.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "home_paths.hpp"

namespace vc {

// Whole file as text; absent when missing, unreadable or not valid UTF-8.
std::optional<std::string> read_text_file(const std::filesystem::path& path);
// Why read_text_file gives nothing for the path, as a phrase ("does not exist", "is not a
// regular file (a directory)", "cannot be read (Permission denied)", "is not valid UTF-8
// text"); absent when it reads as text.
std::optional<std::string> text_file_problem(const std::filesystem::path& path);

// Writes {"version":"<version>"} with the version inserted unescaped.
void write_sentinel(const std::filesystem::path& root, std::string_view version);
// Writes the sentinel byte for byte.
void write_raw_sentinel(const std::filesystem::path& root, std::string_view content);
// The whole sentinel text; absent when missing, unreadable or not valid UTF-8.
std::optional<std::string> read_sentinel(const std::filesystem::path& root);
// The version sentinel text records: the "version" string of a JSON object; absent for no text
// or any other text. vyr's own sentinels carry more members (a write id), so checks of what a
// run recorded compare this, not the bytes.
std::optional<std::string> recorded_version(const std::optional<std::string>& sentinel);
// Writes the six-entry changelog to CHANGELOG.md.
void write_changelog(const std::filesystem::path& root);

// A home due an upgrade notice: the six-entry changelog and a sentinel recording seen_version.
// Perches are the caller's.
void write_upgrade_fixtures(const std::filesystem::path& root, std::string_view seen_version);

}  // namespace vc
