#pragma once

#include <string>

namespace vyr {

// Whether the locale that the environment selects for characters (LC_ALL, else LC_CTYPE, else
// LANG, as POSIX orders them) encodes them in UTF-8. Read from the variables alone: a locale
// whose data is not installed still tells how the terminal shows text.
bool locale_shows_utf8();

// `text` for a terminal of this locale: where it cannot show "→", written "->".
std::string for_terminal(std::string text);

}  // namespace vyr
