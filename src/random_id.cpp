/*
 * Makes ids from 16 kernel random bytes, two hex digits each, and checks text for that shape; the
 * check cannot tell whether an id was ever drawn.
 */
#include "random_id.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "failure.hpp"
#include "hex.hpp"

namespace vyr {

std::string new_random_id() {
  unsigned char bytes[random_id_length / 2];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    // getrandom may be interrupted or return fewer bytes than asked, so each pass requests only
    // the rest.
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw_errno("draw a random id");
    }
    filled += static_cast<std::size_t>(got);
  }
  std::string id;
  id.reserve(random_id_length);
  for (const unsigned char byte : bytes) append_hex(id, byte);
  return id;
}

bool is_random_id(std::string_view text) {
  return text.size() == random_id_length && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace vyr
