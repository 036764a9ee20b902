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

// Reads from `next` dot-separated identifiers, up to the first character that can continue none.
// Null when one is empty or, with `numbers_plain`, an identifier of digits alone starts with zero.
const char* read_identifiers(const char* next, const char* end, bool numbers_plain) {
  while (true) {
    const char* const start = next;
    bool digits_only = true;
    while (next != end && is_identifier_char(*next)) {
      digits_only = digits_only && is_digit(*next);
      ++next;
    }
    if (next == start) return nullptr;
    if (numbers_plain && digits_only && next - start > 1 && *start == '0') return nullptr;
    if (next == end || *next != '.') return next;
    ++next;
  }
}

// A numeric identifier of the core at `next`, which is left after it: digits, no leading zero
// but in 0. Its value is kept, and `fits` cleared when it has more digits than 64 bits hold.
// Inlined into its three calls: a call for each number costs as much as reading it.
[[gnu::always_inline]] inline bool read_core_number(const char*& next, const char* end,
                                                    std::string_view& number, std::uint64_t& value,
                                                    bool& fits) {
  constexpr std::ptrdiff_t digits_that_fit = 19;
  const char* const start = next;
  std::uint64_t read = 0;
  while (next != end && is_digit(*next)) {
    read = read * 10 + static_cast<std::uint64_t>(*next - '0');
    ++next;
  }
  const std::ptrdiff_t digits = next - start;
  if (digits == 0 || (digits > 1 && *start == '0')) return false;
  fits = fits && digits <= digits_that_fit;
  number = std::string_view(start, static_cast<std::size_t>(digits));
  value = read;
  return true;
}

}  // namespace

// One pass: changelogs hold up to a million versions, each read here, so the text is read with
// plain pointers and the core's values are taken on the way.
std::size_t read_semver_prefix(std::string_view text, semver_view& version) {
  const char* next = text.data();
  const char* const end = next + text.size();
  std::array<std::uint64_t, 3>& values = version.core_values;
  bool& fits = version.core_values_fit;
  fits = true;
  if (!read_core_number(next, end, version.major, values[0], fits) || next == end ||
      *next++ != '.' || !read_core_number(next, end, version.minor, values[1], fits) ||
      next == end || *next++ != '.' ||
      !read_core_number(next, end, version.patch, values[2], fits)) {
    return no_semver_prefix;
  }
  version.prerelease = {};
  version.build = {};
  if (next != end && *next == '-') {
    const char* const start = ++next;
    next = read_identifiers(next, end, true);
    if (next == nullptr) return no_semver_prefix;
    version.prerelease = std::string_view(start, static_cast<std::size_t>(next - start));
  }
  if (next != end && *next == '+') {
    const char* const start = ++next;
    next = read_identifiers(next, end, false);
    if (next == nullptr) return no_semver_prefix;
    version.build = std::string_view(start, static_cast<std::size_t>(next - start));
  }
  return static_cast<std::size_t>(next - text.data());
}

std::optional<semver_view> parse_semver(std::string_view text) {
  semver_view version;
  if (read_semver_prefix(text, version) != text.size()) return std::nullopt;
  return version;
}

bool is_semver(std::string_view text) {
  return parse_semver(text).has_value();
}

std::string to_string(const semver_view& version) {
  std::string text;
  text.append(version.major).append(1, '.').append(version.minor).append(1, '.');
  text.append(version.patch);
  if (!version.prerelease.empty()) text.append(1, '-').append(version.prerelease);
  if (!version.build.empty()) text.append(1, '+').append(version.build);
  return text;
}

std::weak_ordering compare_precedence_in_full(const semver_view& a, const semver_view& b) {
  for (auto part : {&semver_view::major, &semver_view::minor, &semver_view::patch}) {
    if (const auto order = compare_numbers(a.*part, b.*part); order != 0) return order;
  }
  // A pre-release ranks below the release it precedes.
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
