#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "atomic_file.hpp"
#include "file_read.hpp"

namespace vyr {

// Sentinels larger than this count as malformed.
inline constexpr std::size_t sentinel_size_limit = 64 * 1024;

// How long a run waits for the sentinel lock before giving up. A writer holds it for a few
// milliseconds; a holder that never lets go must not hang a Stop hook, which blocks its host.
inline constexpr std::chrono::milliseconds sentinel_lock_wait{2000};

// The version recorded in a sentinel's text: present when the text is a JSON object whose
// "version" member is a strict SemVer string, absent for anything else.
std::optional<std::string> parse_sentinel(std::string_view content);

// The sentinel text recording `version`: {"version":"X.Y.Z"}, compact, with no line break.
std::string format_sentinel(std::string_view version);

// Reads the sentinel at `path` within the size limit, keeping the metadata of the file read.
bounded_read read_sentinel_file(const std::filesystem::path& path);

// The version recorded in the sentinel at `path`, or absent when the file is missing, unreadable
// or malformed.
std::optional<std::string> read_sentinel_version(const std::filesystem::path& path);

// Atomically replaces the sentinel at `path` with one recording `version`.
void write_sentinel(const std::filesystem::path& path, std::string_view version,
                    flush_policy policy = flush_policy::flush);

}  // namespace vyr
