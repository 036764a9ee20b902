#include "changelog.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "text_pages.hpp"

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
std::optional<std::string_view> leading_iso_date(std::string_view text) {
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
  return text.substr(0, length);
}

// The text that decides a version's precedence: all of it but the build metadata. Two versions
// have the same precedence exactly when these texts are equal, since numbers carry no leading
// zeros. The parts are views into one text, so the span from the major number on is contiguous.
std::string_view precedence_text(const semver_view& version) {
  const std::string_view last = version.prerelease.empty() ? version.patch : version.prerelease;
  return {version.major.data(),
          static_cast<std::size_t>(last.data() + last.size() - version.major.data())};
}

// The precedence text of a version found before at `offset` of `text`: it ends at the first
// character that a core or pre-release cannot hold.
std::string_view precedence_text_at(std::string_view text, std::size_t offset) {
  const std::string_view rest = text.substr(offset);
  const auto end = std::find_if(rest.begin(), rest.end(), [](char c) {
    return !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
             c == '.' || c == '-');
  });
  return rest.substr(0, static_cast<std::size_t>(end - rest.begin()));
}

// Where a version lies against the range (low, high] of a move.
struct placement {
  bool in_range = false;
  bool is_low = false;
  bool is_high = false;
};

placement place(const semver_view& version, const semver_view& low, const semver_view& high) {
  const std::weak_ordering above_low = compare_precedence(version, low);
  const std::weak_ordering below_high = compare_precedence(version, high);
  return {above_low > 0 && below_high <= 0, above_low == 0, below_high == 0};
}

// The distinct precedences among headings in (low, high], in any order: an open-addressing set
// of their precedence texts, held as offsets into the changelog, one slot and a third for each
// of the `in_range` headings.
template <typename Offset>
std::size_t count_distinct_in_any_order(const release_headings& headings, const semver_view& low,
                                        const semver_view& high, std::size_t in_range) {
  const std::string_view text = headings.text();
  constexpr Offset empty = std::numeric_limits<Offset>::max();
  std::vector<Offset> slots(in_range + in_range / 3 + 1, empty);
  std::size_t distinct = 0;
  for (const changelog_entry& entry : headings) {
    if (!place(entry.version, low, high).in_range) continue;
    const std::string_view key = precedence_text(entry.version);
    std::size_t slot = std::hash<std::string_view>{}(key) % slots.size();
    while (slots[slot] != empty && precedence_text_at(text, slots[slot]) != key) {
      slot = (slot + 1) % slots.size();
    }
    if (slots[slot] == empty) {
      slots[slot] = static_cast<Offset>(key.data() - text.data());
      ++distinct;
    }
  }
  return distinct;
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
    const auto end = std::find_if(rest.begin(), rest.end(), is_blank);
    version_text = rest.substr(0, static_cast<std::size_t>(end - rest.begin()));
    rest.remove_prefix(version_text.size());
  }
  if (version_text.starts_with('v')) version_text.remove_prefix(1);

  const std::optional<semver_view> version = parse_semver_view(version_text);
  if (!version) return std::nullopt;

  rest = trim_leading_blanks(rest);
  if (rest.starts_with('-')) rest = trim_leading_blanks(rest.substr(1));
  return changelog_entry{*version, leading_iso_date(rest)};
}

void release_headings::iterator::advance() {
  while (!rest_.empty()) {
    // Headings are short, so their line end is found byte by byte; other lines, prose of any
    // length, are skipped with memchr.
    std::size_t end = 0;
    if (rest_.starts_with("## ")) {
      end = static_cast<std::size_t>(std::find(rest_.begin(), rest_.end(), '\n') - rest_.begin());
    } else {
      const void* const line_feed = std::memchr(rest_.data(), '\n', rest_.size());
      end = line_feed == nullptr
                ? rest_.size()
                : static_cast<std::size_t>(static_cast<const char*>(line_feed) - rest_.data());
    }
    std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end == rest_.size() ? end : end + 1);
    if (!line.starts_with("## ")) continue;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (std::optional<changelog_entry> entry = parse_release_heading(line)) {
      entry_ = *entry;
      at_end_ = false;
      return;
    }
  }
  rest_ = {};
  at_end_ = true;
}

std::size_t release_headings::size() const {
  return static_cast<std::size_t>(std::distance(begin(), end()));
}

release_headings parse_changelog(std::string_view text) {
  return release_headings(copy_to_pages(text));
}

move_facts facts_of_move(const release_headings& headings, const semver& from, const semver& to) {
  const std::string from_text = to_string(from);
  const std::string to_text = to_string(to);
  const semver_view from_view = *parse_semver_view(from_text);
  const semver_view to_view = *parse_semver_view(to_text);
  const bool downgrade = compare_precedence(from_view, to_view) > 0;
  const semver_view& low = downgrade ? to_view : from_view;
  const semver_view& high = downgrade ? from_view : to_view;

  // Changelogs list their releases in order, newest or oldest first: then versions of equal
  // precedence sit together, and this one walk counts each once. Any other order takes a second.
  move_facts facts;
  std::optional<semver_view> previous;
  std::size_t distinct = 0;
  std::size_t in_range = 0;
  bool rising = false;
  bool falling = false;
  bool low_seen = false;
  bool high_seen = false;
  std::optional<std::string_view> low_date;
  std::optional<std::string_view> high_date;
  for (const changelog_entry& entry : headings) {
    const placement where = place(entry.version, low, high);
    if (where.is_low && !low_seen) {
      low_seen = true;
      low_date = entry.release_date;
    }
    if (where.is_high && !high_seen) {
      high_seen = true;
      high_date = entry.release_date;
    }
    if (!where.in_range) continue;
    ++in_range;
    const std::weak_ordering order =
        previous ? compare_precedence(entry.version, *previous) : std::weak_ordering::greater;
    if (order != 0) ++distinct;
    if (previous && order < 0) falling = true;
    if (previous && order > 0) rising = true;
    previous = entry.version;
  }
  if (rising && falling) {
    distinct = headings.text().size() < std::numeric_limits<std::uint32_t>::max()
                   ? count_distinct_in_any_order<std::uint32_t>(headings, low, high, in_range)
                   : count_distinct_in_any_order<std::size_t>(headings, low, high, in_range);
  }
  facts.step_count = std::max<std::size_t>(distinct, 1);
  facts.from_date = downgrade ? high_date : low_date;
  facts.to_date = downgrade ? low_date : high_date;
  return facts;
}

std::size_t count_steps(const release_headings& headings, const semver& from, const semver& to) {
  return facts_of_move(headings, from, to).step_count;
}

std::optional<std::string> release_date_of(const release_headings& headings,
                                           const semver& version) {
  const std::optional<std::string_view> date = facts_of_move(headings, version, version).to_date;
  if (!date) return std::nullopt;
  return std::string(*date);
}

loaded_changelog load_changelog(const std::optional<std::filesystem::path>& plugin_root) {
  if (!plugin_root) return {};
  const std::filesystem::path path = *plugin_root / "CHANGELOG.md";
  paged_read read = read_regular_file_paged(path, changelog_size_limit);
  switch (read.status) {
    case read_status::ok:
      return {release_headings(std::move(read.content)), std::nullopt, true};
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
