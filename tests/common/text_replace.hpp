// Filling markers into expected texts, for every test program down to the tool's unit tests.
#pragma once

#include <string>
#include <string_view>

namespace vc {

// The text with each `marker` replaced, left to right; a replacement is not searched again, and
// an empty marker changes nothing.
std::string replace_all(std::string text, std::string_view marker, std::string_view replacement);

}  // namespace vc
