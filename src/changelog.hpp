#pragma once

#include <cstddef>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "semver.hpp"
#include "text_pages.hpp"

namespace vyr {

// One release heading of a changelog, as views into the text it was found in.
struct changelog_entry {
  semver_view version;
  std::optional<std::string_view> release_date;  // an ISO YYYY-MM-DD date after the version
};

// Changelogs larger than this are not read.
inline constexpr std::size_t changelog_size_limit = 8 * 1024 * 1024;

// A changelog's text, held once; move-only. Its release headings are found while they are walked,
// in the order they appear, so that no heading costs an allocation: a changelog at the size limit
// holds close to a million of them. Lines may end in LF or CRLF. A release heading is a line of
// "## " followed by the version, bare, with a leading 'v', or in square brackets, and optionally
// " - YYYY-MM-DD". Headings whose version is not strict SemVer ("## [Unreleased]", for one) are not
// release headings. A CR that ends the line is taken as its line end.
class release_headings {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = changelog_entry;
    using difference_type = std::ptrdiff_t;
    using pointer = const changelog_entry*;
    using reference = const changelog_entry&;

    iterator() = default;
    explicit iterator(std::string_view rest) : rest_(rest) { advance(); }

    reference operator*() const { return entry_; }
    pointer operator->() const { return &entry_; }
    iterator& operator++() {
      advance();
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      advance();
      return before;
    }
    // Iterators compare by position; the end has none left and has reached no heading.
    bool operator==(const iterator& other) const {
      return at_end_ == other.at_end_ && rest_.data() == other.rest_.data();
    }

   private:
    void advance();

    std::string_view rest_;  // the text after the current heading's line
    changelog_entry entry_;
    bool at_end_ = true;
  };

  release_headings() = default;
  explicit release_headings(text_pages text) : text_(std::move(text)) {}

  iterator begin() const { return iterator(text_.view()); }
  iterator end() const { return iterator(); }
  bool empty() const { return begin() == end(); }
  // Walks the whole text.
  std::size_t size() const;
  std::string_view text() const { return text_.view(); }

 private:
  text_pages text_;
};

// What the block of a move from `from` to `to` takes from a changelog, found in one walk of it.
struct move_facts {
  // The number of distinct released versions v strictly after the lower of `from` and `to` and
  // up to the higher one, by SemVer precedence, but at least 1: a move between two versions is
  // one step even when the changelog does not list it. For an upgrade these are the releases it
  // brings; for a downgrade, the releases it leaves.
  std::size_t step_count = 1;
  // For each end of the move, the release date of the first heading with its precedence.
  std::optional<std::string_view> from_date;
  std::optional<std::string_view> to_date;
};
move_facts facts_of_move(const release_headings& headings, const semver_view& from,
                         const semver_view& to);

// A changelog as read from the plugin directory.
struct loaded_changelog {
  release_headings entries;            // none when there is no changelog to read
  std::optional<std::string> problem;  // why a changelog that exists could not be used
  bool read = false;                   // a changelog file was read, even one with no entries
};

// The changelog of the plugin whose directory is `plugin_root`.
std::filesystem::path changelog_path(const std::filesystem::path& plugin_root);

// Reads the changelog in `plugin_root`. A missing plugin root or a missing file is no problem;
// an unreadable or oversized file is one, and either way leaves no entries.
loaded_changelog load_changelog(const std::optional<std::filesystem::path>& plugin_root);

}  // namespace vyr
