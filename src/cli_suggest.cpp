#include "cli_suggest.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace vyr {
namespace {

constexpr std::array<std::string_view, 4> subcommands = {"hook-idle", "status", "version-remind",
                                                         "help"};

// Optimal string alignment distance: insertions, deletions, substitutions and swaps of two
// neighbouring characters, each one edit.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  const std::size_t columns = b.size() + 1;
  std::vector<std::size_t> d((a.size() + 1) * columns);
  const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * columns + j]; };
  for (std::size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
  for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
      }
    }
  }
  return at(a.size(), b.size());
}

}  // namespace

std::optional<std::string_view> closest_subcommand(std::string_view typo,
                                                   std::span<const std::string_view> options) {
  // Whole names first: "version" is vyr's --version before it is a word of version-remind.
  std::vector<std::string_view> names(subcommands.begin(), subcommands.end());
  names.insert(names.end(), options.begin(), options.end());
  if (const std::optional<std::string_view> meant = closest_name(typo, names)) return meant;
  for (const std::string_view name : subcommands) {
    for (std::string_view rest = name; !rest.empty();) {
      const std::size_t hyphen = rest.find('-');
      if (rest.substr(0, hyphen) == typo) return name;
      rest = hyphen == std::string_view::npos ? "" : rest.substr(hyphen + 1);
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> closest_name(std::string_view typo,
                                             std::span<const std::string_view> names) {
  // Long inputs are not typos of short names; this also bounds the work.
  if (typo.empty() || typo.size() > 64) return std::nullopt;
  std::optional<std::string_view> best;
  std::size_t best_distance = 0;
  for (const std::string_view name : names) {
    const std::size_t distance = edit_distance(typo, name);
    // At most two edits, and fewer than a third of the name: "stat" is a typo of "status",
    // "help" is not one of "hook-idle".
    if (distance > 2 || distance * 3 > name.size()) continue;
    if (!best || distance < best_distance) {
      best = name;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace vyr
