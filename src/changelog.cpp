#include "changelog.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "file_read.hpp"

namespace vyr {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trim_leading_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  return text;
}

int decimal_value(std::string_view digits) {
  int value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// An ISO calendar date written as YYYY-MM-DD, ending the text or followed by a blank.
std::optional<std::string> leading_iso_date(std::string_view text) {
  constexpr std::size_t length = 10;
  if (text.size() < length || text[4] != '-' || text[7] != '-') return std::nullopt;
  if (text.size() > length && !is_blank(text[length])) return std::nullopt;
  const int year = decimal_value(text.substr(0, 4));
  const int month = decimal_value(text.substr(5, 2));
  const int day = decimal_value(text.substr(8, 2));
  if (year < 0 || month < 0 || day < 0) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{year},
                                         std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return std::nullopt;
  return std::string(text.substr(0, length));
}

}  // namespace

std::optional<changelog_entry> parse_release_heading(std::string_view line) {
  constexpr std::string_view marker = "## ";
  if (!line.starts_with(marker)) return std::nullopt;
  std::string_view rest = trim_leading_blanks(line.substr(marker.size()));

  std::string_view version_text;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    version_text = rest.substr(1, close - 1);
    rest.remove_prefix(close + 1);
  } else {
    const std::size_t end = std::min(rest.find(' '), rest.find('\t'));
    version_text = rest.substr(0, end);
    rest.remove_prefix(version_text.size());
  }
  if (version_text.starts_with('v')) version_text.remove_prefix(1);

  std::optional<semver> version = parse_semver(version_text);
  if (!version) return std::nullopt;

  changelog_entry entry{std::move(*version), std::nullopt};
  rest = trim_leading_blanks(rest);
  if (rest.starts_with('-')) rest = trim_leading_blanks(rest.substr(1));
  entry.release_date = leading_iso_date(rest);
  return entry;
}

std::vector<changelog_entry> parse_changelog(std::string_view text) {
  std::vector<changelog_entry> entries;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto entry = parse_release_heading(line)) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::size_t count_steps(std::span<const changelog_entry> entries, const semver& from,
                        const semver& to) {
  std::vector<const semver*> between;
  for (const changelog_entry& entry : entries) {
    if (compare_precedence(from, entry.version) < 0 && compare_precedence(entry.version, to) <= 0) {
      between.push_back(&entry.version);
    }
  }
  // A version listed twice, or with different build metadata, is still one release.
  std::sort(between.begin(), between.end(),
            [](const semver* a, const semver* b) { return compare_precedence(*a, *b) < 0; });
  const auto distinct_end =
      std::unique(between.begin(), between.end(),
                  [](const semver* a, const semver* b) { return compare_precedence(*a, *b) == 0; });
  const auto distinct = static_cast<std::size_t>(distinct_end - between.begin());
  return std::max<std::size_t>(distinct, 1);
}

std::optional<std::string> release_date_of(std::span<const changelog_entry> entries,
                                           const semver& version) {
  for (const changelog_entry& entry : entries) {
    if (compare_precedence(entry.version, version) == 0) return entry.release_date;
  }
  return std::nullopt;
}

loaded_changelog load_changelog(const std::optional<std::filesystem::path>& plugin_root) {
  if (!plugin_root) return {};
  const std::filesystem::path path = *plugin_root / "CHANGELOG.md";
  const bounded_read read = read_regular_file(path, changelog_size_limit);
  switch (read.status) {
    case read_status::ok:
      return {parse_changelog(read.content), std::nullopt, true};
    case read_status::missing:
      return {};
    case read_status::too_large:
      return {{}, "changelog " + path.string() + " is larger than 8 MiB; not read"};
    case read_status::not_regular:
      return {{}, "changelog " + path.string() + " is not a regular file; not read"};
    case read_status::failed:
      break;
  }
  return {{}, "cannot read changelog " + path.string() + ": " + std::strerror(read.error)};
}

}  // namespace vyr
