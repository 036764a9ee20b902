// Perch directories under vyrery/ with their ready marker and info.json descriptor.
#pragma once

#include <filesystem>
#include <string_view>

#include "standard_fixtures.hpp"

namespace vc {

// Creates vyrery/<name> (parents included) as a listening perch of the given session.
void make_perch(const std::filesystem::path& root, std::string_view name,
                std::string_view session_id = standard_session);
// Creates the live perch <name> ("test-session-live") and its sibling <name>-psyche.
void make_live_perch(const std::filesystem::path& root, std::string_view name);

}  // namespace vc
