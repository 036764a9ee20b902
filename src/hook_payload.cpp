/*
 * Picks the idle hook's two fields out of the host's JSON text, and gives up the whole payload
 * when either has the wrong type.
 */
#include "hook_payload.hpp"

#include "json_document.hpp"

namespace vyr {

std::optional<hook_payload> parse_hook_payload(std::string_view text) {
  const nlohmann::json document = parse_json_document(text);
  // Text that does not parse ends here too, since a discarded value is no object.
  if (!document.is_object()) return std::nullopt;

  hook_payload payload;
  if (const auto session_id = document.find("session_id"); session_id != document.end()) {
    // An explicit null is refused as well; only a missing member leaves the field absent.
    if (!session_id->is_string()) return std::nullopt;
    payload.session_id = session_id->get<std::string>();
  }

  if (const auto active = document.find("stop_hook_active"); active != document.end()) {
    if (!active->is_boolean()) return std::nullopt;
    payload.stop_hook_active = active->get<bool>();
  }
  return payload;
}

}  // namespace vyr
