/*
 * Renders the version-change block in three steps. version_changelog_block turns the versions into
 * text and picks the direction, render_version_changelog pairs the values with placeholder names,
 * and fill_placeholders puts them into the template for that direction. Values travel as views, so
 * the strings behind them must live until the filled text is returned.
 */
#include "version_changelog.hpp"

#include <array>

namespace vyr {

namespace {

// What the blocks of an upgrade and of a move back say in their own words; the tags, the
// question and the answer for highlights are the same in both.
struct block_wording {
  // This and the next field bring their own line break; `skipped` is a bare noun set inside a
  // sentence.
  std::string_view summary;
  std::string_view full_changelog_entries;
  std::string_view skipped;  // what "Skip" says nothing more about
};

constexpr block_wording upgrade_wording{
    "The plugin has been updated from {old} to {new} (releases in this update: {step_count}).\n",
    "after {old} up to and including {new}.\n",
    "update",
};

// The scope swaps {old} and {new}: going back from 1.10.10 to 1.10.8 reads "after 1.10.8 up to and
// including 1.10.10".
constexpr block_wording rollback_wording{
    "The plugin has gone back from {old} to the older version {new} (releases between the two: "
    "{step_count}).\n",
    "after {new} up to and including {old}: the changes this version no longer has.\n",
    "change",
};

// The block text with its placeholders {old}, {new}, {step_count}, {old_date} and {new_date}.
std::string block_template(const block_wording& wording) {
  // The pieces are joined before filling, so the wordings may hold placeholders as well.
  std::string text =
      "<qmx-version-changelog>\n"
      "<old>{old}</old>\n"
      "<old_date>{old_date}</old_date>\n"
      "<new>{new}</new>\n"
      "<new_date>{new_date}</new_date>\n"
      "<step_count>{step_count}</step_count>\n"
      "<changelog_path>$CLAUDE_PLUGIN_ROOT/CHANGELOG.md</changelog_path>\n";
  text += wording.summary;
  text +=
      "Tell the user, then ask which of these they want: \"Yes, full changelog\", "
      "\"Yes, highlights only\" or \"Skip\".\n"
      "- \"Yes, full changelog\": read $CLAUDE_PLUGIN_ROOT/CHANGELOG.md and summarise every entry ";
  text += wording.full_changelog_entries;
  text +=
      "- \"Yes, highlights only\": read $CLAUDE_PLUGIN_ROOT/CHANGELOG.md and give only the "
      "user-facing highlights of those entries; skip the \"### BTS\" sections, which hold "
      "behind-the-scenes changes.\n"
      "- \"Skip\": say nothing more about the ";
  text += wording.skipped;
  text += " and carry on.\n</qmx-version-changelog>";
  return text;
}

}  // namespace

// Names are compared only where a '{' stands, so each must begin with one; an empty name would
// match without moving on.
std::string fill_placeholders(std::string_view text, std::span<const placeholder> placeholders) {
  std::string filled;
  filled.reserve(text.size() + 64);
  while (!text.empty()) {
    const std::size_t brace = text.find('{');
    // With no brace left, substr takes the whole rest, so the tail is copied before the loop ends.
    filled.append(text.substr(0, brace));
    if (brace == std::string_view::npos) break;
    text.remove_prefix(brace);
    const placeholder* match = nullptr;
    for (const placeholder& candidate : placeholders) {
      // The search goes on after a match, so of two equal names the later one wins.
      if (text.starts_with(candidate.name)) match = &candidate;
    }
    if (match != nullptr) {
      filled.append(match->value);
      text.remove_prefix(match->name.size());
    } else {
      // Copies just the brace and steps past it, so unknown names stay as they are and the loop
      // still advances.
      filled.push_back('{');
      text.remove_prefix(1);
    }
  }
  return filled;
}

std::string render_version_changelog(const block_values& values, version_move move) {
  // Kept in a local because the placeholder holds only a view of it.
  const std::string step_count = std::to_string(values.step_count);
  const std::array<placeholder, 5> placeholders{{
      {"{old}", values.old_version},
      {"{new}", values.new_version},
      {"{step_count}", step_count},
      {"{old_date}", values.old_date},
      {"{new_date}", values.new_date},
  }};
  return fill_placeholders(
      block_template(move == version_move::downgrade ? rollback_wording : upgrade_wording),
      placeholders);
}

std::string version_changelog_block(const semver_view& old_version, const semver_view& new_version,
                                    const move_facts& facts) {
  // Both texts need names here, since block_values only views them while the block is rendered.
  const std::string old_text = to_string(old_version);
  const std::string new_text = to_string(new_version);
  // Only a strictly higher old version is a downgrade: 1.10.10+b to 1.10.10+a compares equal and
  // is told as an upgrade.
  return render_version_changelog(
      {
          .old_version = old_text,
          .new_version = new_text,
          .step_count = facts.step_count,
          .old_date = facts.from_date.value_or("unknown"),
          .new_date = facts.to_date.value_or("unknown"),
      },
      compare_precedence(old_version, new_version) > 0 ? version_move::downgrade
                                                       : version_move::upgrade);
}

}  // namespace vyr
