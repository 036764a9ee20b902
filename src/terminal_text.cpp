#include "terminal_text.hpp"

#include <cctype>
#include <string_view>

namespace vyr {
namespace {

// Whether the locale named encodes characters in UTF-8. Told from its name alone: a locale whose
// data is not installed still tells how the terminal shows text.
bool locale_shows_utf8(std::string_view locale) {
  // The codeset follows the '.', before any '@modifier': "en_US.UTF-8", "C.utf8". The C locale,
  // named or not, has none: ASCII.
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = locale.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  std::string normal;
  for (const char c : codeset) {
    if (c != '-') normal += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return normal == "utf8";
}

}  // namespace

std::string for_terminal(std::string text, std::string_view locale) {
  if (locale_shows_utf8(locale)) return text;
  static constexpr std::string_view arrow = "→";
  for (std::size_t at = text.find(arrow); at != std::string::npos; at = text.find(arrow, at)) {
    text.replace(at, arrow.size(), "->");
    at += 2;
  }
  return text;
}

}  // namespace vyr
