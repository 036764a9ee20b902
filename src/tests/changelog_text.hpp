#pragma once

#include <string_view>

#include "changelog.hpp"
#include "text_pages.hpp"

namespace vyr {

// The release headings of a changelog's text, which is copied, as load_changelog gives those of a
// file.
inline release_headings parse_changelog(std::string_view text) {
  return release_headings(copy_to_pages(text));
}

}  // namespace vyr
