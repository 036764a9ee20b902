#include "hook_payload.hpp"

#include "json_document.hpp"

namespace vyr {

std::optional<hook_payload> parse_hook_payload(std::string_view text) {
  const nlohmann::json document = parse_json_document(text);
  if (!document.is_object()) return std::nullopt;

  const auto session_id = document.find("session_id");
  if (session_id == document.end() || !session_id->is_string()) return std::nullopt;
  hook_payload payload{session_id->get<std::string>(), false};

  if (const auto active = document.find("stop_hook_active"); active != document.end()) {
    if (!active->is_boolean()) return std::nullopt;
    payload.stop_hook_active = active->get<bool>();
  }
  return payload;
}

}  // namespace vyr
