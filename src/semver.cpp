#include "semver.hpp"

#include <algorithm>

namespace vyr {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_digit);
}

// Digits only, and no leading zero unless the number is zero itself.
bool is_numeric_identifier(std::string_view text) {
  return !text.empty() && all_digits(text) && (text.size() == 1 || text.front() != '0');
}

bool is_alphanumeric_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_identifier_char);
}

std::vector<std::string> split_on_dots(std::string_view text) {
  std::vector<std::string> parts;
  while (true) {
    const std::size_t dot = text.find('.');
    parts.emplace_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

// Compares two numeric identifiers (digits, no leading zeros) by value, at any length.
std::weak_ordering compare_numbers(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

std::weak_ordering compare_prerelease_identifiers(std::string_view a, std::string_view b) {
  const bool a_numeric = all_digits(a);
  const bool b_numeric = all_digits(b);
  if (a_numeric && b_numeric) return compare_numbers(a, b);
  if (a_numeric != b_numeric) {
    return a_numeric ? std::weak_ordering::less : std::weak_ordering::greater;
  }
  return a.compare(b) <=> 0;  // ASCII order, as std::string_view compares bytes
}

}  // namespace

std::optional<semver> parse_semver(std::string_view text) {
  semver version;

  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    version.build = split_on_dots(text.substr(plus + 1));
    if (!std::all_of(version.build.begin(), version.build.end(), is_alphanumeric_identifier)) {
      return std::nullopt;
    }
    text = text.substr(0, plus);
  }

  // The core holds only digits and dots, so the first '-' starts the pre-release.
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    version.prerelease = split_on_dots(text.substr(dash + 1));
    for (const std::string& identifier : version.prerelease) {
      if (!is_alphanumeric_identifier(identifier)) return std::nullopt;
      if (all_digits(identifier) && !is_numeric_identifier(identifier)) return std::nullopt;
    }
    text = text.substr(0, dash);
  }

  std::vector<std::string> core = split_on_dots(text);
  if (core.size() != 3) return std::nullopt;
  if (!std::all_of(core.begin(), core.end(), is_numeric_identifier)) return std::nullopt;
  version.major = std::move(core[0]);
  version.minor = std::move(core[1]);
  version.patch = std::move(core[2]);
  return version;
}

bool is_semver(std::string_view text) {
  return parse_semver(text).has_value();
}

std::string to_string(const semver& version) {
  std::string text = version.major + '.' + version.minor + '.' + version.patch;
  for (std::size_t i = 0; i < version.prerelease.size(); ++i) {
    text += (i == 0 ? '-' : '.');
    text += version.prerelease[i];
  }
  for (std::size_t i = 0; i < version.build.size(); ++i) {
    text += (i == 0 ? '+' : '.');
    text += version.build[i];
  }
  return text;
}

std::weak_ordering compare_precedence(const semver& a, const semver& b) {
  for (auto part : {&semver::major, &semver::minor, &semver::patch}) {
    if (const auto order = compare_numbers(a.*part, b.*part); order != 0) return order;
  }
  // A pre-release ranks below the release it precedes.
  if (a.prerelease.empty() || b.prerelease.empty()) {
    return a.prerelease.empty() <=> b.prerelease.empty();
  }
  const std::size_t shared = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < shared; ++i) {
    const auto order = compare_prerelease_identifiers(a.prerelease[i], b.prerelease[i]);
    if (order != 0) return order;
  }
  return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace vyr
