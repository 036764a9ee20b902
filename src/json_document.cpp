/*
 * Puts a stricter check before the JSON library's parser and reports bad input through the
 * returned value.
 */
#include "json_document.hpp"

namespace vyr {

nlohmann::json parse_json_document(std::string_view text) {
  if (text.find('\0') != std::string_view::npos)
    return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text, /*cb=*/nullptr, /*allow_exceptions=*/false);
}

}  // namespace vyr
