#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vyr {

// A version in strict Semantic Versioning 2.0.0 form, its parts as views into the text it was
// parsed from, for reading many versions without an allocation for each. Numeric parts keep
// their decimal digits, so numbers of any length compare exactly and nothing can overflow.
struct semver_view {
  std::string_view major;
  std::string_view minor;
  std::string_view patch;
  std::string_view prerelease;  // the identifiers after '-', dots included; empty when none
  std::string_view build;       // the identifiers after '+', dots included; empty when none
  // The values of major, minor and patch, when each has at most 19 digits; then most
  // comparisons take three integer comparisons, not a walk through the digits.
  std::array<std::uint64_t, 3> core_values{};
  bool core_values_fit = false;
};

// Reads into `version` the version that starts `text`, up to the first character that cannot
// continue it, and returns its length; no_semver_prefix when what was read is no version
// ("1.0", "01.2.3", "1.0.0-" ...). `text` is a version exactly when its whole length is read.
inline constexpr std::size_t no_semver_prefix = static_cast<std::size_t>(-1);
std::size_t read_semver_prefix(std::string_view text, semver_view& version);

// Parses `text` when it is a strict SemVer 2.0.0 version: no leading 'v', no surrounding space,
// no leading zeros in numeric identifiers, no empty identifiers, only [0-9A-Za-z-] in them. The
// version's parts are views into `text`.
std::optional<semver_view> parse_semver(std::string_view text);

bool is_semver(std::string_view text);

// The version written back in SemVer form; equal to the text it was parsed from.
std::string to_string(const semver_view& version);

// SemVer precedence, by the digits: for core numbers too long for 64 bits, and pre-releases.
// Build metadata takes no part, so versions that differ only in it are equivalent, though not
// equal as text.
std::weak_ordering compare_precedence_in_full(const semver_view& a, const semver_view& b);

// The same, decided here, inline, when the core values fit and differ, as they mostly do: a
// changelog's versions are each compared as they are read.
inline std::weak_ordering compare_precedence(const semver_view& a, const semver_view& b) {
  if (a.core_values_fit && b.core_values_fit) {
    for (std::size_t part = 0; part < 3; ++part) {
      if (a.core_values[part] != b.core_values[part]) {
        return a.core_values[part] < b.core_values[part] ? std::weak_ordering::less
                                                         : std::weak_ordering::greater;
      }
    }
    if (a.prerelease.empty() && b.prerelease.empty()) return std::weak_ordering::equivalent;
  }
  return compare_precedence_in_full(a, b);
}

}  // namespace vyr
