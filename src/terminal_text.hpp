#pragma once

#include <string>
#include <string_view>

namespace vyr {

// Whether the locale named (vyr_environment::character_locale) encodes characters in UTF-8. Told
// from its name alone: a locale whose data is not installed still tells how the terminal shows
// text.
bool locale_shows_utf8(std::string_view locale);

// `text` for a terminal of that locale: where it cannot show "→", written "->".
std::string for_terminal(std::string text, std::string_view locale);

}  // namespace vyr
