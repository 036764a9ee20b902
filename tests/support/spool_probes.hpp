// Read-only probes of a perch's spool database; they never fail and never create a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vc {

// Body of the newest version-change row, or absent on any failure.
std::optional<std::string> latest_version_change_body(const std::filesystem::path& root,
                                                      std::string_view perch);
// Number of version-change rows, or 0 on any failure.
std::int64_t count_version_change_rows(const std::filesystem::path& root, std::string_view perch);

}  // namespace vc
