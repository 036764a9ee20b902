// The changelog parser, the step count and the block rendered from them, fed arbitrary
// changelog text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "changelog.hpp"
#include "fuzz_require.hpp"
#include "semver.hpp"
#include "text_pages.hpp"
#include "version_changelog.hpp"

using vyr::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vyr::release_headings entries(vyr::copy_to_pages(text));
  std::size_t count = 0;
  std::optional<vyr::semver_view> first;
  std::optional<vyr::semver_view> last;
  for (const vyr::changelog_entry& entry : entries) {
    if (entry.release_date) require(entry.release_date->size() == 10);
    require(vyr::parse_semver(vyr::to_string(entry.version)).has_value());
    last = entry.version;
    if (!first) first = last;
    // Views compare their core values as integers while they fit: always as the digits do.
    require(vyr::compare_precedence(*last, *first) ==
            vyr::compare_precedence_in_full(*last, *first));
    ++count;
  }
  require(count == entries.size());

  // The move the suite stages, and the moves both ways between the first and last headings.
  std::vector<std::pair<vyr::semver_view, vyr::semver_view>> moves{
      {*vyr::parse_semver("1.10.9"), *vyr::parse_semver("1.10.10")}};
  if (first) {
    moves.emplace_back(*last, *first);
    moves.emplace_back(*first, *last);
  }
  for (const auto& [from, to] : moves) {
    const vyr::move_facts facts = vyr::facts_of_move(entries, from, to);
    require(facts.step_count >= 1 && facts.step_count <= std::max<std::size_t>(count, 1));
    const std::string block = vyr::version_changelog_block(from, to, facts);
    require(block.starts_with("<qmx-version-changelog>"));
    require(block.ends_with("</qmx-version-changelog>"));
    // Versions and dates hold no braces: any brace left is an unfilled placeholder.
    require(block.find('{') == std::string::npos);
  }
  return 0;
}
