#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vyr {

// Length of a random id: 128 random bits in lower-case hex.
inline constexpr std::size_t random_id_length = 32;

// A fresh random id from the kernel's random source; fails when there is none.
std::string new_random_id();

// Whether `text` has the shape of a random id: random_id_length lower-case hex digits.
bool is_random_id(std::string_view text);

}  // namespace vyr
