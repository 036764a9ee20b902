#pragma once

#include <string>
#include <string_view>

namespace vyr {

// `text` for a terminal of the locale named (vyr_environment::character_locale): where it cannot
// show "→", written "->".
std::string for_terminal(std::string text, std::string_view locale);

}  // namespace vyr
