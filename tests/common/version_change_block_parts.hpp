// What the version-change block for 1.10.9 -> 1.10.10 (one step) must hold, and the template
// placeholders no block may keep: held against the renderer by the tool's unit tests and against
// the emitted notice by the suite. Header-only, like the standard fixtures.
#pragma once

#include <array>
#include <string_view>

namespace vc {

inline constexpr std::array<std::string_view, 12> block_required_substrings = {
    "<qmx-version-changelog>",
    "</qmx-version-changelog>",
    "<old>1.10.9</old>",
    "<new>1.10.10</new>",
    "<step_count>1</step_count>",
    "<changelog_path>$CLAUDE_PLUGIN_ROOT/CHANGELOG.md</changelog_path>",
    "\"Yes, full changelog\"",
    "\"Yes, highlights only\"",
    "\"Skip\"",
    "read $CLAUDE_PLUGIN_ROOT/CHANGELOG.md",
    "### BTS",
    "behind-the-scenes",
};

inline constexpr std::array<std::string_view, 5> block_placeholders = {
    "{old}", "{new}", "{step_count}", "{old_date}", "{new_date}",
};

}  // namespace vc
