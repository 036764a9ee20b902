#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "semver.hpp"

namespace vyr {

// One release heading of a changelog.
struct changelog_entry {
  semver version;
  std::optional<std::string> release_date;  // an ISO YYYY-MM-DD date that follows the version
};

// Changelogs larger than this are not read.
inline constexpr std::size_t changelog_size_limit = 8 * 1024 * 1024;

// Parses one line when it is a release heading: "## " followed by the version, bare, with a
// leading 'v', or in square brackets, and optionally " - YYYY-MM-DD". Headings whose version is
// not strict SemVer ("## [Unreleased]", for one) are not release headings.
std::optional<changelog_entry> parse_release_heading(std::string_view line);

// The release headings of a changelog, in the order they appear. Lines may end in LF or CRLF.
std::vector<changelog_entry> parse_changelog(std::string_view text);

// The number of distinct released versions v with `from` < v <= `to` by SemVer precedence, but
// at least 1: a move between two versions is one step even when the changelog does not list it.
std::size_t count_steps(std::span<const changelog_entry> entries, const semver& from,
                        const semver& to);

// The release date of the first heading whose version has the precedence of `version`.
std::optional<std::string> release_date_of(std::span<const changelog_entry> entries,
                                           const semver& version);

// A changelog as read from the plugin directory.
struct loaded_changelog {
  std::vector<changelog_entry> entries;  // empty when there is no changelog to read
  std::optional<std::string> problem;    // why a changelog that exists could not be used
  bool read = false;                     // a changelog file was read, even one with no entries
};

// Reads and parses "CHANGELOG.md" in `plugin_root`. A missing plugin root or a missing file is
// no problem; an unreadable or oversized file is one, and either way leaves no entries.
loaded_changelog load_changelog(const std::optional<std::filesystem::path>& plugin_root);

}  // namespace vyr
