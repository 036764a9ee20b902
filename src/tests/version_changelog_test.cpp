/*
 * Checks the version-change block by building it as the tool does: versions and changelog text are
 * parsed, facts_of_move draws the step count and dates from them, and version_changelog_block
 * renders the text. One test goes lower, straight to fill_placeholders and
 * render_version_changelog, to pin how values are inserted. The canonical block, 1.10.9 to
 * 1.10.10, is also compared with a checked-in reference file, which a disabled test rewrites. A
 * change to the wording of the block therefore needs the expected sentences here and that file
 * changed together.
 */
#include "version_changelog.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "changelog_text.hpp"
#include "file_io.hpp"
#include "standard_fixtures.hpp"
#include "version_change_block_parts.hpp"

namespace vyr {
namespace {

using vc::block_placeholders;
using vc::block_required_substrings;
using vc::six_entry_changelog;

// The comparison test and the disabled rewriting test share this path, so the one reads what the
// other wrote.
const std::filesystem::path reference_file = VYR_REFERENCE_FILE;

// The version `text` holds, as views into it.
semver_view version(std::string_view text) {
  // The result points into `text`, so the characters must outlive it. The callers here pass string
  // literals or views of them.
  auto parsed = parse_semver(text);
  // Throwing makes a mistyped test version fail its test at once, where reading an empty result
  // would be undefined.
  if (!parsed) throw std::invalid_argument("test versions must be valid");
  return *parsed;
}

// The block of a move, with what `changelog` says of it.
std::string block_with(const semver_view& from, const semver_view& to,
                       const release_headings& changelog) {
  // The facts are worked out for the same pair of versions that the block names, so count and
  // dates cannot belong to another move.
  return version_changelog_block(from, to, facts_of_move(changelog, from, to));
}

// The block for 1.10.9 -> 1.10.10 with the six-entry changelog: the canonical block.
std::string canonical_block() {
  // The parsed changelog is a temporary that lives until the whole expression is done; the block
  // returned is a string that owns its text.
  return block_with(version("1.10.9"), version("1.10.10"), parse_changelog(six_entry_changelog));
}

// An empty `part` is found in any text, so an expected substring left empty would check nothing.
bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

TEST(version_changelog_block, canonical_block_holds_every_required_substring) {
  const std::string block = canonical_block();
  for (const std::string_view required : block_required_substrings) {
    // EXPECT rather than ASSERT, so one run reports all the missing substrings.
    EXPECT_TRUE(contains(block, required))
        << "block is missing \"" << required << "\"; full block:\n"
        << block;
  }
}

TEST(version_changelog_block, fills_every_placeholder) {
  // Three shapes of block: one step, several steps, and a move with no changelog whose new version
  // has both a pre-release and build metadata.
  const std::vector<std::string> blocks = {
      canonical_block(),
      block_with(version("1.10.5"), version("1.10.10"), parse_changelog(six_entry_changelog)),
      block_with(version("1.0.0"), version("2.0.0-rc.1+build.5"), {}),
  };
  for (const std::string& block : blocks) {
    for (const std::string_view placeholder : block_placeholders) {
      EXPECT_FALSE(contains(block, placeholder))
          << "block still holds " << placeholder << "; full block:\n"
          << block;
    }
  }
}

TEST(version_changelog_block, carries_step_count_and_release_dates_from_the_changelog) {
  const std::string five_steps =
      block_with(version("1.10.5"), version("1.10.10"), parse_changelog(six_entry_changelog));
  // The old version is not counted and the new one is: from 1.10.5 the five releases up to 1.10.10
  // count, while the entry of 1.10.5 itself only supplies the old date.
  EXPECT_TRUE(contains(five_steps, "<step_count>5</step_count>")) << five_steps;
  EXPECT_TRUE(contains(five_steps, "<old_date>2026-05-11</old_date>")) << five_steps;
  EXPECT_TRUE(contains(five_steps, "<new_date>2026-05-16</new_date>")) << five_steps;

  // Without headings the count falls back to 1, not 0, since the move itself is still one step.
  const std::string no_changelog = block_with(version("1.10.9"), version("1.10.10"), {});
  EXPECT_TRUE(contains(no_changelog, "<step_count>1</step_count>")) << no_changelog;
  EXPECT_TRUE(contains(no_changelog, "<old_date>unknown</old_date>")) << no_changelog;
  EXPECT_TRUE(contains(no_changelog, "<new_date>unknown</new_date>")) << no_changelog;
}

TEST(version_changelog_block, inserts_values_once_without_scanning_them_again) {
  const std::array<placeholder, 2> values{{{"{old}", "{new}"}, {"{new}", "2.0.0"}}};
  // The value put in for {old} is itself "{new}" and must stay, while the {new} of the text
  // becomes 2.0.0. {unknown} matches no name, and "{old" lacks its closing brace, so both are
  // copied as they stand.
  EXPECT_EQ(fill_placeholders("{old} -> {new}; {unknown} {old", values),
            "{new} -> 2.0.0; {unknown} {old");

  // The same rule through the real template, with dates that look like placeholders the renderer
  // knows. No direction is given, so the upgrade wording applies.
  const std::string block = render_version_changelog({
      .old_version = "1.0.0",
      .new_version = "2.0.0",
      .step_count = 3,
      .old_date = "{new}",
      .new_date = "{step_count}",
  });
  EXPECT_TRUE(contains(block, "<old_date>{new}</old_date>")) << block;
  EXPECT_TRUE(contains(block, "<new_date>{step_count}</new_date>")) << block;
  EXPECT_TRUE(contains(block, "<new>2.0.0</new>")) << block;
}

TEST(version_changelog_block, a_changelog_date_cannot_inject_a_placeholder) {
  // Here the odd dates come in through the changelog, and are turned into "unknown" before the
  // block is filled.
  const std::string block =
      block_with(version("1.10.9"), version("1.10.10"),
                 parse_changelog("## [1.10.10] - {old}\n## [1.10.9] - {new}\n"));
  EXPECT_TRUE(contains(block, "<old_date>unknown</old_date>")) << block;
  EXPECT_TRUE(contains(block, "<new_date>unknown</new_date>")) << block;
  // Stricter than the test above, where such text survives as a value: no placeholder may be left
  // anywhere in this block.
  for (const std::string_view placeholder : block_placeholders) {
    EXPECT_FALSE(contains(block, placeholder)) << block;
  }
}

// One version change and what its block must say. The last three fields are looked for as
// substrings, so a case may give just the start of a line.
struct move_case {
  std::string_view name;
  std::string_view old_version;
  std::string_view new_version;
  std::string_view changelog;
  std::string_view sentence;    // the line that tells the user what happened
  std::string_view step_count;  // the whole step_count line
  // The end matters: a full stop closes the upgrade wording, a colon leads on to the extra words
  // for a move back.
  std::string_view full_changelog_scope;
};

TEST(version_changelog_block, tells_an_upgrade_from_a_move_back_with_the_releases_between) {
  // The scope names the lower version first for a move back too: from 1.10.10 to 1.10.8 it covers
  // 1.10.9 and 1.10.10, hence 2 steps. By SemVer 1.1.0-rc.1 ranks below 1.1.0, so that case is a
  // move back; build metadata has no rank, so +b to +a is told as an update.
  const std::vector<move_case> cases = {
      {"upgrade", "1.10.8", "1.10.10", six_entry_changelog,
       "The plugin has been updated from 1.10.8 to 1.10.10 (releases in this update: 2).",
       "<step_count>2</step_count>", "every entry after 1.10.8 up to and including 1.10.10."},
      {"downgrade", "1.10.10", "1.10.8", six_entry_changelog,
       "The plugin has gone back from 1.10.10 to the older version 1.10.8 (releases between the "
       "two: 2).",
       "<step_count>2</step_count>",
       "every entry after 1.10.8 up to and including 1.10.10: the changes this version no longer "
       "has."},
      {"downgrade past every listed release", "1.10.10", "1.0.0", six_entry_changelog,
       "The plugin has gone back from 1.10.10 to the older version 1.0.0 (releases between the "
       "two: 6).",
       "<step_count>6</step_count>", "every entry after 1.0.0 up to and including 1.10.10:"},
      {"downgrade without a changelog", "2.0.0", "1.9.0", "",
       "The plugin has gone back from 2.0.0 to the older version 1.9.0 (releases between the "
       "two: 1).",
       "<step_count>1</step_count>", "every entry after 1.9.0 up to and including 2.0.0:"},
      {"from a release back to its pre-release", "1.1.0", "1.1.0-rc.1", "",
       "The plugin has gone back from 1.1.0 to the older version 1.1.0-rc.1", "<step_count>1",
       "after 1.1.0-rc.1 up to and including 1.1.0:"},
      {"build metadata only is no move back", "1.10.10+b", "1.10.10+a", six_entry_changelog,
       "The plugin has been updated from 1.10.10+b to 1.10.10+a (releases in this update: 1).",
       "<step_count>1</step_count>", "every entry after 1.10.10+b up to and including 1.10.10+a."},
  };
  for (const move_case& c : cases) {
    const std::string block = block_with(version(c.old_version), version(c.new_version),
                                         parse_changelog(std::string(c.changelog)));
    const std::string trace = std::string(c.name) + "; full block:\n" + block;
    EXPECT_TRUE(contains(block, c.sentence)) << "no \"" << c.sentence << "\" in " << trace;
    EXPECT_TRUE(contains(block, c.step_count)) << "no \"" << c.step_count << "\" in " << trace;
    EXPECT_TRUE(contains(block, c.full_changelog_scope))
        << "no \"" << c.full_changelog_scope << "\" in " << trace;
    // The tags keep the direction of the move, old then new, even where the scope sentence swaps
    // the two.
    EXPECT_TRUE(contains(block, "<old>" + std::string(c.old_version) + "</old>")) << trace;
    EXPECT_TRUE(contains(block, "<new>" + std::string(c.new_version) + "</new>")) << trace;
    for (const std::string_view required : block_required_substrings) {
      // The required list fits the canonical move. Entries that begin with these tags carry its
      // versions and count, so they are left out here; the case's own values were checked above.
      if (required.starts_with("<old>") || required.starts_with("<new>") ||
          required.starts_with("<step_count>")) {
        continue;
      }
      EXPECT_TRUE(contains(block, required)) << "no \"" << required << "\" in " << trace;
    }
  }
}

TEST(version_changelog_block, checked_in_reference_file_matches_the_renderer) {
  const std::optional<std::string> checked_in = vc::read_file(reference_file);
  // ASSERT ends the test here when the file cannot be read, before the empty optional would be
  // dereferenced below.
  ASSERT_TRUE(checked_in.has_value())
      << "reference file " << reference_file << " is missing; regenerate it with `make reference`";
  // Whole strings are compared, and the block ends at its closing tag without a newline, so a
  // change in white space counts as a difference too.
  EXPECT_EQ(*checked_in, canonical_block())
      << "reference file " << reference_file
      << " differs from the rendered block; regenerate it with `make reference`";
}

// Run on purpose only (`make reference`): prints the canonical block and rewrites the reference
// file that the integration suite compares the tool's output with.
TEST(version_changelog_block, DISABLED_print_canonical_block_reason_for_reference) {
  // The DISABLED_ prefix makes GoogleTest skip this test unless disabled tests are asked for, so a
  // normal run cannot overwrite the file it checks against.
  const std::string block = canonical_block();
  std::cout << block << std::endl;
  vc::write_file(reference_file, block);
  // Reading the file back shows a write that failed or stopped short.
  EXPECT_EQ(vc::read_file(reference_file), block);
}

}  // namespace
}  // namespace vyr
