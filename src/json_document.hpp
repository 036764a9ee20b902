#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace vyr {

// Parses `text` as one JSON document without throwing: the result is discarded (is_discarded())
// when the text is not valid JSON. A NUL byte anywhere makes the text invalid; the JSON library
// alone would take it for the end of input and ignore whatever follows.
nlohmann::json parse_json_document(std::string_view text);

}  // namespace vyr
