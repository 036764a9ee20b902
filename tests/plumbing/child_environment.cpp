/*
 * Builds a child's environment by copying the parent's entries and applying the changes to the
 * copy, so the parent's own environment stays as it was.
 */
#include "child_environment.hpp"

#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace vc {
namespace {

// The '=' check keeps a change to PATH from matching PATHS=x.
bool names_variable(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

}  // namespace

std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  for (const auto& [name, value] : changes) {
    const std::string_view changed = name;
    // Erasing before appending leaves one entry per changed name: A=1 then A=2 ends as A=2.
    std::erase_if(entries,
                  [changed](const std::string& entry) { return names_variable(entry, changed); });
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

}  // namespace vc
