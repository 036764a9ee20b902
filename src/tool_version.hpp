#pragma once

#include <string_view>

namespace vyr {

// The version stamped into this build.
std::string_view stamped_version();

}  // namespace vyr
