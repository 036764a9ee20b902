#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "changelog.hpp"
#include "semver.hpp"

namespace vyr {

// The values that fill the version-change block.
struct block_values {
  std::string_view old_version;
  std::string_view new_version;
  std::size_t step_count = 1;
  std::string_view old_date;  // "unknown" when the changelog gives none
  std::string_view new_date;
};

// Which way a version change goes, by SemVer precedence.
enum class version_move {
  upgrade,    // to a later version, or one that differs only in build metadata
  downgrade,  // to an earlier version
};

// A placeholder name, braces included, and the text that replaces it.
struct placeholder {
  std::string_view name;
  std::string_view value;
};

// Replaces each placeholder of `text` in one pass from left to right. Inserted values are never
// scanned again, so a value that looks like a placeholder stays as it is.
std::string fill_placeholders(std::string_view text, std::span<const placeholder> placeholders);

// The block for these values, told as an upgrade or as a move back.
std::string render_version_changelog(const block_values& values,
                                     version_move move = version_move::upgrade);

// The block for a move from `old_version` to `new_version`, with the step count and release
// dates taken from the changelog before (facts_of_move): for an upgrade the releases it brings,
// for a downgrade the releases between the two that it leaves.
std::string version_changelog_block(const semver_view& old_version, const semver_view& new_version,
                                    const move_facts& facts);

}  // namespace vyr
