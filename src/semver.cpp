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

// Scans from `at` the dot-separated identifiers that end the text or stop at `stop`, leaving
// `at` after them. With `numbers_plain`, an identifier of digits alone may not start with zero.
bool scan_identifiers(std::string_view text, std::size_t& at, char stop, bool numbers_plain) {
  while (true) {
    const std::size_t start = at;
    bool digits_only = true;
    while (at < text.size() && text[at] != '.' && text[at] != stop) {
      if (!is_identifier_char(text[at])) return false;
      digits_only = digits_only && is_digit(text[at]);
      ++at;
    }
    if (at == start) return false;
    if (numbers_plain && digits_only && at - start > 1 && text[start] == '0') return false;
    if (at == text.size() || text[at] != '.') return true;
    ++at;
  }
}

// A numeric identifier at `at`, which is left after it: digits, no leading zero but in 0.
std::optional<std::string_view> scan_number(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && is_digit(text[at])) ++at;
  if (at == start || (at - start > 1 && text[start] == '0')) return std::nullopt;
  return text.substr(start, at - start);
}

}  // namespace

// One pass over the text: changelogs hold up to a million versions, each parsed here.
std::optional<semver_view> parse_semver_view(std::string_view text) {
  semver_view version;
  std::size_t at = 0;
  std::string_view* const core[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t part = 0; part < 3; ++part) {
    if (part > 0) {
      if (at == text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    const std::optional<std::string_view> number = scan_number(text, at);
    if (!number) return std::nullopt;
    *core[part] = *number;
  }
  if (at < text.size() && text[at] == '-') {
    const std::size_t start = ++at;
    if (!scan_identifiers(text, at, '+', true)) return std::nullopt;
    version.prerelease = text.substr(start, at - start);
  }
  if (at < text.size() && text[at] == '+') {
    const std::size_t start = ++at;
    if (!scan_identifiers(text, at, '+', false)) return std::nullopt;
    version.build = text.substr(start, at - start);
  }
  if (at != text.size()) return std::nullopt;
  return version;
}

std::optional<semver> parse_semver(std::string_view text) {
  const std::optional<semver_view> view = parse_semver_view(text);
  if (!view) return std::nullopt;
  semver version{
      std::string(view->major), std::string(view->minor), std::string(view->patch), {}, {}};
  if (!view->prerelease.empty()) version.prerelease = split_on_dots(view->prerelease);
  if (!view->build.empty()) version.build = split_on_dots(view->build);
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

std::string to_string(const semver_view& version) {
  std::string text;
  text.append(version.major).append(1, '.').append(version.minor).append(1, '.');
  text.append(version.patch);
  if (!version.prerelease.empty()) text.append(1, '-').append(version.prerelease);
  if (!version.build.empty()) text.append(1, '+').append(version.build);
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

std::weak_ordering compare_precedence(const semver_view& a, const semver_view& b) {
  for (auto part : {&semver_view::major, &semver_view::minor, &semver_view::patch}) {
    if (const auto order = compare_numbers(a.*part, b.*part); order != 0) return order;
  }
  if (a.prerelease.empty() || b.prerelease.empty()) {
    return a.prerelease.empty() <=> b.prerelease.empty();
  }
  std::string_view left = a.prerelease;
  std::string_view right = b.prerelease;
  while (true) {
    const std::size_t left_dot = left.find('.');
    const std::size_t right_dot = right.find('.');
    const auto order =
        compare_prerelease_identifiers(left.substr(0, left_dot), right.substr(0, right_dot));
    if (order != 0) return order;
    // A longer list of identifiers ranks above its own prefix.
    if (left_dot == std::string_view::npos || right_dot == std::string_view::npos) {
      return (left_dot != std::string_view::npos) <=> (right_dot != std::string_view::npos);
    }
    left.remove_prefix(left_dot + 1);
    right.remove_prefix(right_dot + 1);
  }
}

}  // namespace vyr
