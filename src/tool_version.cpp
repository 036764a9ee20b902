/*
 * Hands out the version text that the VYR_VERSION macro supplies.
 */
#include "tool_version.hpp"

namespace vyr {

std::string_view stamped_version() {
  return VYR_VERSION;
}

}  // namespace vyr
