#include "changelog.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "failure.hpp"
#include "file_read.hpp"

namespace vyr {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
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

// Whether a version lies in the range (low, high] of a move.
bool lies_in_move(const semver_view& version, const semver_view& low, const semver_view& high) {
  return compare_precedence(version, low) > 0 && compare_precedence(version, high) <= 0;
}

// The distinct precedences among headings in (low, high], in any order: an open-addressing set
// of their precedence texts, held as offsets into the changelog, one slot and a third for each
// of the `in_range` headings. Sorting and deduplicating their views instead takes about 1.4x the
// time and 5.7 MiB more memory on the bench's 8 MiB shuffled changelog, past the hook's 16 MiB
// budget; a node-based set would allocate once for each heading.
template <typename Offset>
std::size_t count_distinct_in_any_order(const release_headings& headings, const semver_view& low,
                                        const semver_view& high, std::size_t in_range) {
  const std::string_view text = headings.text();
  constexpr Offset empty = std::numeric_limits<Offset>::max();
  std::vector<Offset> slots(in_range + in_range / 3 + 1, empty);
  std::size_t distinct = 0;
  for (const changelog_entry& entry : headings) {
    if (!lies_in_move(entry.version, low, high)) continue;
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

// Where the line that holds `next` ends: at its line feed, or at the end of the text.
const char* line_end_from(const char* next, const char* end) {
  const void* const line_feed = std::memchr(next, '\n', static_cast<std::size_t>(end - next));
  return line_feed == nullptr ? end : static_cast<const char*>(line_feed);
}

// Reads the line that starts at `line`, in a text that ends at `end`, into `entry` when it is a
// release heading, and sets `line_end` to where the line ends. One pass over the line: a
// changelog may hold a million headings, all read in one run of the hook.
bool read_heading_line(const char* line, const char* end, changelog_entry& entry,
                       const char*& line_end) {
  constexpr std::string_view marker = "## ";
  if (std::string_view(line, static_cast<std::size_t>(end - line)).substr(0, 3) != marker) {
    line_end = line_end_from(line, end);
    return false;
  }
  const char* next = line + marker.size();
  while (next != end && is_blank(*next)) ++next;

  // The version, bare, with a leading 'v' or in square brackets: read as far as a version goes,
  // it must end at the closing bracket, or else at a blank or the end of the line.
  const bool bracketed = next != end && *next == '[';
  if (bracketed) ++next;
  if (next != end && *next == 'v') ++next;
  const std::size_t length = read_semver_prefix(
      std::string_view(next, static_cast<std::size_t>(end - next)), entry.version);
  const char* const stop = length == no_semver_prefix ? nullptr : next + length;
  const bool ends_line =
      stop != nullptr &&
      (stop == end || *stop == '\n' || (*stop == '\r' && (stop + 1 == end || stop[1] == '\n')));
  const bool version_ends =
      stop != nullptr && (bracketed ? stop != end && *stop == ']' : ends_line || is_blank(*stop));
  next = stop == nullptr ? next : stop;
  line_end = next != end && *next == '\n' ? next : line_end_from(next, end);
  if (!version_ends) return false;

  // What follows the version on the line, without the CR of a CRLF line end.
  next = bracketed ? stop + 1 : stop;
  const char* line_content_end = line_end;
  if (line_content_end != next && line_content_end[-1] == '\r') --line_content_end;
  while (next < line_content_end && is_blank(*next)) ++next;
  if (next < line_content_end && *next == '-') {
    ++next;
    while (next < line_content_end && is_blank(*next)) ++next;
  }
  entry.release_date = next >= line_content_end
                           ? std::nullopt
                           : leading_iso_date(std::string_view(
                                 next, static_cast<std::size_t>(line_content_end - next)));
  return true;
}

}  // namespace

void release_headings::iterator::advance() {
  const char* next = rest_.data();
  const char* const end = next + rest_.size();
  while (next != end) {
    const char* line_end = nullptr;
    const bool heading = read_heading_line(next, end, entry_, line_end);
    next = line_end == end ? end : line_end + 1;
    if (heading) {
      rest_ = std::string_view(next, static_cast<std::size_t>(end - next));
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

move_facts facts_of_move(const release_headings& headings, const semver_view& from,
                         const semver_view& to) {
  const bool downgrade = compare_precedence(from, to) > 0;
  const semver_view& low = downgrade ? to : from;
  const semver_view& high = downgrade ? from : to;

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
    // Two orderings, not a structure of flags: a million headings each pass through here.
    const std::weak_ordering against_low = compare_precedence(entry.version, low);
    const std::weak_ordering against_high = compare_precedence(entry.version, high);
    if (against_low == 0 && !low_seen) {
      low_seen = true;
      low_date = entry.release_date;
    }
    if (against_high == 0 && !high_seen) {
      high_seen = true;
      high_date = entry.release_date;
    }
    if (!(against_low > 0 && against_high <= 0)) continue;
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

std::filesystem::path changelog_path(const std::filesystem::path& plugin_root) {
  return plugin_root / "CHANGELOG.md";
}

loaded_changelog load_changelog(const std::optional<std::filesystem::path>& plugin_root) {
  if (!plugin_root) return {};
  const std::filesystem::path path = changelog_path(*plugin_root);
  // Lies outside the home and is only read: a link to it, as store-style plugin layouts make
  // for every file, is followed; what it leads to must still be a regular file.
  bounded_read read = read_regular_file(path, changelog_size_limit, final_link::follow);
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
  return {{}, "cannot read changelog " + path.string() + ": " + system_reason(read.error)};
}

}  // namespace vyr
