// Perch directories under vyrery/ with their ready marker and info.json descriptor.
#pragma once

#include <filesystem>
#include <string_view>

namespace vc {

// Creates vyrery/<name> (parents included) as a standard listening perch of "test-session".
void make_perch(const std::filesystem::path& root, std::string_view name);
// Creates the live perch <name> ("test-session-live") and its sibling <name>-psyche.
void make_live_perch(const std::filesystem::path& root, std::string_view name);

}  // namespace vc
