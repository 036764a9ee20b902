// The hook payload parser, fed arbitrary standard input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_require.hpp"
#include "hook_payload.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<vyr::hook_payload> payload = vyr::parse_hook_payload(text);
  // A NUL byte would let the JSON parser stop early and accept a prefix of the input.
  if (payload) vyr::fuzz::require(text.find('\0') == std::string_view::npos);
  return 0;
}
