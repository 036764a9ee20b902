#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyr {

// A version in strict Semantic Versioning 2.0.0 form. Numeric parts keep their decimal digits, so
// numbers of any length compare exactly and nothing can overflow.
struct semver {
  std::string major;
  std::string minor;
  std::string patch;
  std::vector<std::string> prerelease;  // dot-separated identifiers after '-', if any
  std::vector<std::string> build;       // dot-separated identifiers after '+', if any
};

// A version's parts as views into the text it was parsed from, for reading many versions
// without an allocation for each.
struct semver_view {
  std::string_view major;
  std::string_view minor;
  std::string_view patch;
  std::string_view prerelease;  // the identifiers after '-', dots included; empty when none
  std::string_view build;       // the identifiers after '+', dots included; empty when none
};

// Parses `text` as parse_semver does, into views of `text`.
std::optional<semver_view> parse_semver_view(std::string_view text);

// Parses `text` when it is a strict SemVer 2.0.0 version: no leading 'v', no surrounding space,
// no leading zeros in numeric identifiers, no empty identifiers, only [0-9A-Za-z-] in them.
std::optional<semver> parse_semver(std::string_view text);

bool is_semver(std::string_view text);

// The version written back in SemVer form; equal to the text it was parsed from.
std::string to_string(const semver& version);
std::string to_string(const semver_view& version);

// SemVer precedence. Build metadata takes no part, so versions that differ only in it are
// equivalent, though not equal as text.
std::weak_ordering compare_precedence(const semver& a, const semver& b);
std::weak_ordering compare_precedence(const semver_view& a, const semver_view& b);

}  // namespace vyr
