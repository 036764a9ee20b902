// The one home builder: a product home due an upgrade notice, written with the suite's own
// fixture operations.
#pragma once

#include <filesystem>
#include <string_view>

#include "standard_fixtures.hpp"

namespace vc {

// Writes into `home` the six-entry changelog, a sentinel recording `seen_version`, and the
// standard perch, ready, of the standard session. The spool is left to the tool, or to
// create_spool.
void write_standard_home(const std::filesystem::path& home,
                         std::string_view seen_version = old_version);

}  // namespace vc
