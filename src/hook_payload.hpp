#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vyr {

// Payloads larger than this are not read.
inline constexpr std::size_t hook_payload_size_limit = 1024 * 1024;

// What the idle hook uses of the JSON object the host writes to its standard input.
struct hook_payload {
  // Absent when the payload names no session: a host that has no session has no perch either.
  std::optional<std::string> session_id;
  bool stop_hook_active = false;
};

// Parses a payload: a JSON object with, optionally, a string "session_id" and a boolean
// "stop_hook_active". Other members are ignored. Anything else, a "session_id" that is not a
// string or a "stop_hook_active" that is not a boolean included, gives absent.
std::optional<hook_payload> parse_hook_payload(std::string_view text);

}  // namespace vyr
