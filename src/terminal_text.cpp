#include "terminal_text.hpp"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace vyr {

bool locale_shows_utf8() {
  const char* chosen = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      chosen = value;
      break;
    }
  }
  if (chosen == nullptr) return false;  // the C locale: ASCII
  // The codeset follows the '.', before any '@modifier': "en_US.UTF-8", "C.utf8".
  std::string_view name = chosen;
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = name.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  std::string normal;
  for (const char c : codeset) {
    if (c != '-') normal += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return normal == "utf8";
}

std::string for_terminal(std::string text) {
  if (locale_shows_utf8()) return text;
  static constexpr std::string_view arrow = "→";
  for (std::size_t at = text.find(arrow); at != std::string::npos; at = text.find(arrow, at)) {
    text.replace(at, arrow.size(), "->");
    at += 2;
  }
  return text;
}

}  // namespace vyr
