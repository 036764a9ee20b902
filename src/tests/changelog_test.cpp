/*
 * Checks how changelog text becomes release headings, how a move between two versions is counted
 * and dated from them, and how the file is loaded from a plugin root. Tables of cases drive the
 * heading, line-end and step tests, with each case's name becoming part of its test's name. The
 * load tests work on real files, links and a FIFO in scratch directories, and tell an absent
 * changelog, which is no problem, from a refused one, which carries a reason.
 */
#include "changelog.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "changelog_text.hpp"
#include "file_io.hpp"
#include "standard_fixtures.hpp"
#include "temp_dir.hpp"

namespace vyr {
namespace {

using vc::one_entry_changelog;
using vc::six_entry_changelog;

// The version `text` holds, as views into it.
semver_view version(std::string_view text) {
  // The result views `text`, which must outlive it. A temporary string will do only within the
  // same full expression, as in steps_of(entries, version(v(1)), version(v(2))). A mistyped
  // version throws and so fails the test instead of skewing a count.
  auto parsed = parse_semver(text);
  if (!parsed) throw std::invalid_argument("test versions must be valid");
  return *parsed;
}

// The step count of a move, as the changelog gives it.
std::size_t steps_of(const release_headings& entries, const semver_view& from,
                     const semver_view& to) {
  return facts_of_move(entries, from, to).step_count;
}

// Copies the versions out as strings, in the order of the headings, so that a whole list can be
// compared at once and a failure prints it.
std::vector<std::string> versions_of(const release_headings& entries) {
  std::vector<std::string> texts;
  for (const changelog_entry& entry : entries) texts.push_back(to_string(entry.version));
  return texts;
}

struct heading_case {
  const char* name;
  std::string_view line;
  std::optional<std::string_view> version;  // absent: not a release heading
  // Absent beside a version: the heading counts as a release, but whatever follows the version is
  // not taken as a date.
  std::optional<std::string_view> date;
};

// GoogleTest finds this by argument-dependent lookup, and PrintToStringParamName builds the test's
// name from its output. The names in a table must therefore be unique and hold only letters,
// digits and underscores.
void PrintTo(const heading_case& c, std::ostream* out) {
  *out << c.name;
}

class release_heading : public ::testing::TestWithParam<heading_case> {};

TEST_P(release_heading, is_read_as_a_release_and_date_or_as_no_heading) {
  const heading_case& c = GetParam();
  // Printed through GoogleTest so that tabs and carriage returns show up escaped in a failure
  // message.
  const std::string line = ::testing::PrintToString(c.line);
  const release_headings entries = parse_changelog(c.line);
  ASSERT_EQ(entries.size(), c.version ? 1u : 0u) << line;
  // A line that is no heading has no first entry to look at.
  if (entries.empty()) return;
  EXPECT_EQ(to_string(entries.begin()->version), *c.version) << line;
  EXPECT_EQ(entries.begin()->release_date, c.date) << line;
}

// A bad date costs only the date, while a bad version costs the heading: "## [1.2.3] - 2026-02-30"
// is still release 1.2.3, undated, but "## [01.2.3]" is nothing. The leap day 2024-02-29 is a real
// date and is kept.
const std::vector<heading_case> heading_cases = {
    {"bracketed_with_date", "## [1.2.3] - 2026-05-16", "1.2.3", "2026-05-16"},
    {"bracketed", "## [1.2.3]", "1.2.3", std::nullopt},
    {"bare", "## 1.2.3", "1.2.3", std::nullopt},
    {"bare_with_leading_v", "## v1.2.3", "1.2.3", std::nullopt},
    {"bracketed_with_leading_v_and_date", "## [v1.2.3] - 2026-05-16", "1.2.3", "2026-05-16"},
    {"bare_with_dash_and_date", "## 1.2.3 - 2026-05-16", "1.2.3", "2026-05-16"},
    {"bare_with_blank_and_date", "## 1.2.3 2026-05-16", "1.2.3", "2026-05-16"},
    {"pre_release_on_a_leap_day", "## [1.2.3-rc.1] - 2024-02-29", "1.2.3-rc.1", "2024-02-29"},
    {"impossible_date_dropped", "## [1.2.3] - 2026-02-30", "1.2.3", std::nullopt},
    {"one_digit_month_dropped", "## [1.2.3] - 2026-5-16", "1.2.3", std::nullopt},
    {"date_with_a_time_dropped", "## [1.2.3] - 2026-05-16T10:00", "1.2.3", std::nullopt},
    {"placeholder_date_dropped", "## [1.2.3] - {new}", "1.2.3", std::nullopt},
    {"words_before_the_date_dropped", "## [1.2.3] - released 2026-05-16", "1.2.3", std::nullopt},
    {"unreleased_bracketed", "## [Unreleased]", std::nullopt, std::nullopt},
    {"unreleased_bare", "## Unreleased", std::nullopt, std::nullopt},
    {"third_level_heading", "### 1.2.3", std::nullopt, std::nullopt},
    {"first_level_heading", "# 1.2.3", std::nullopt, std::nullopt},
    {"no_blank_after_the_hashes", "##1.2.3", std::nullopt, std::nullopt},
    {"indented_heading", " ## 1.2.3", std::nullopt, std::nullopt},
    {"leading_zero", "## [01.2.3]", std::nullopt, std::nullopt},
    {"unclosed_bracket", "## [1.2.3", std::nullopt, std::nullopt},
    {"two_part_version", "## 1.2", std::nullopt, std::nullopt},
    {"list_item", "- Entry for 1.2.3.", std::nullopt, std::nullopt},
    // Where a version ends: only at a blank, the line end or, in brackets, the bracket.
    {"tab_before_the_date", "## 1.2.3\t2026-05-16", "1.2.3", "2026-05-16"},
    {"pre_release_and_build_with_date", "## 1.2.3-rc.1+b.2 - 2026-05-16", "1.2.3-rc.1+b.2",
     "2026-05-16"},
    {"text_after_the_closing_bracket", "## [1.2.3]x", "1.2.3", std::nullopt},
    {"carriage_return_at_the_end", "## 1.2.3\r", "1.2.3", std::nullopt},
    {"closing_bracket_without_opening", "## 1.2.3]", std::nullopt, std::nullopt},
    {"blank_inside_the_brackets", "## [1.2.3 ]", std::nullopt, std::nullopt},
    {"empty_pre_release", "## 1.2.3-", std::nullopt, std::nullopt},
    {"empty_pre_release_identifier", "## 1.2.3-rc. - 2026-05-16", std::nullopt, std::nullopt},
    {"two_plus_signs", "## 1.2.3+b+c", std::nullopt, std::nullopt},
    {"underscore_after_the_version", "## 1.2.3_4", std::nullopt, std::nullopt},
    {"carriage_return_inside_the_line", "## 1.2.3\rx", std::nullopt, std::nullopt},
    {"lone_v", "## v", std::nullopt, std::nullopt},
    {"doubled_v", "## vv1.2.3", std::nullopt, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(changelog, release_heading, ::testing::ValuesIn(heading_cases),
                         ::testing::PrintToStringParamName());

// The line end every line of the standard six-entry changelog is written with.
struct line_end_case {
  const char* name;
  std::string_view line_end;
};

void PrintTo(const line_end_case& c, std::ostream* out) {
  *out << c.name;
}

class changelog_line_ends : public ::testing::TestWithParam<line_end_case> {};

TEST_P(changelog_line_ends, reads_the_headings_in_order) {
  // Rebuilds the fixture with the line end under test, so both cases hold the same headings and
  // expect the same result.
  std::string text;
  for (const char c : six_entry_changelog) {
    if (c == '\n') {
      text += GetParam().line_end;
    } else {
      text += c;
    }
  }
  const release_headings entries = parse_changelog(text);
  EXPECT_EQ(versions_of(entries), (std::vector<std::string>{"1.10.10", "1.10.9", "1.10.8", "1.10.7",
                                                            "1.10.6", "1.10.5"}));
  // After the loop this holds the date of the last heading, 1.10.5. A carriage return taken as
  // part of the line would spoil it, as text directly after a date makes the date drop.
  std::optional<std::string_view> last_date;
  for (const changelog_entry& entry : entries) last_date = entry.release_date;
  EXPECT_EQ(last_date, "2026-05-11");
}

INSTANTIATE_TEST_SUITE_P(changelog, changelog_line_ends,
                         ::testing::Values(line_end_case{"lf", "\n"},
                                           line_end_case{"crlf", "\r\n"}),
                         ::testing::PrintToStringParamName());

TEST(changelog, a_heading_ends_at_its_own_line_end) {
  // A line's CR counts only before its LF or at the end of the text; the last line needs no LF.
  const release_headings entries =
      parse_changelog("## 1.0.1\r\r\n## 1.0.2 - 2026-05-16\r\n## 1.0.3\n2026-05-16\n## 1.0.4\r");
  // 1.0.1 is missing because its first CR stands before another CR, not before the LF; it is part
  // of the line and follows the version directly. 1.0.4 ends in a CR at the end of the text, which
  // does count as a line end.
  EXPECT_EQ(versions_of(entries), (std::vector<std::string>{"1.0.2", "1.0.3", "1.0.4"}));
  std::vector<std::optional<std::string_view>> dates;
  for (const changelog_entry& entry : entries) dates.push_back(entry.release_date);
  // 1.0.3 stays undated although the next line is a date: a date counts only on the heading's own
  // line.
  EXPECT_EQ(dates, (std::vector<std::optional<std::string_view>>{"2026-05-16", std::nullopt,
                                                                 std::nullopt}));
  // Neither prose before the heading nor a missing final line feed hides it.
  EXPECT_EQ(versions_of(parse_changelog("prose\n## 2.0.0")), std::vector<std::string>{"2.0.0"});
}

// One move and the number of steps expected for it; `from` may be the higher version, which makes
// the move a downgrade.
struct step_case {
  const char* name;
  std::string_view changelog;
  std::string_view from;
  std::string_view to;
  std::size_t steps;
};

void PrintTo(const step_case& c, std::ostream* out) {
  *out << c.name;
}

class changelog_steps : public ::testing::TestWithParam<step_case> {};

TEST_P(changelog_steps, counts_the_releases_between_two_versions) {
  const step_case& c = GetParam();
  const release_headings entries = parse_changelog(std::string(c.changelog));
  EXPECT_EQ(steps_of(entries, version(c.from), version(c.to)), c.steps) << c.from << " -> " << c.to;
}

// The count is of distinct releases above the lower version, up to and including the higher one,
// and at least 1. From 1.10.5 to 1.10.8 that is 1.10.6, 1.10.7 and 1.10.8, so 3, and the way back
// gives the same. Versions differing only in build metadata are one release. The order of the
// headings must not matter: 1.0.2, 1.0.1, 1.0.3, 1.0.2+b, 1.0.1 still give 3 steps from 1.0.0 to
// 1.0.3.
const std::vector<step_case> step_cases = {
    {"one_step", six_entry_changelog, "1.10.9", "1.10.10", 1},
    {"five_steps", six_entry_changelog, "1.10.5", "1.10.10", 5},
    {"entries_above_the_new_version_are_left_out", six_entry_changelog, "1.10.5", "1.10.8", 3},
    {"changelog_lacks_the_new_entry_floors_to_1", one_entry_changelog, "1.10.9", "1.10.10", 1},
    {"a_downgrade_counts_the_releases_it_leaves", six_entry_changelog, "1.10.10", "1.10.5", 5},
    {"a_downgrade_to_an_unlisted_version", one_entry_changelog, "1.10.10", "1.10.8", 1},
    {"no_changelog_floors_to_1", "", "1.10.5", "1.10.10", 1},
    {"unreleased_section_is_not_a_release",
     "## [Unreleased]\n- Next.\n## [1.10.10]\n## [1.10.9]\n## [1.10.8]\n", "1.10.8", "1.10.10", 2},
    {"a_version_listed_twice_counts_once", "## 1.1.0\n## [1.1.0+build.7]\n## 1.0.1\n", "1.0.0",
     "1.1.0", 2},
    {"pre_releases_count_by_precedence", "## 1.1.0\n## 1.1.0-rc.2\n## 1.1.0-rc.1\n## 1.0.0\n",
     "1.1.0-rc.1", "1.1.0", 2},
    {"oldest_first", "## 1.0.0\n## 1.0.1\n## 1.0.1\n## 1.1.0\n", "1.0.0", "1.1.0", 2},
    {"out_of_order_duplicates_apart",
     "## 1.0.2\n## 1.0.1\n## 1.0.3\n## 1.0.2+b\n## 1.0.1\n## 0.9.0\n", "1.0.0", "1.0.3", 3},
    {"out_of_order_only_outside_the_range", "## 1.0.1\n## 2.0.0\n## 1.0.2\n## 0.1.0\n", "1.0.0",
     "1.0.2", 2},
};

INSTANTIATE_TEST_SUITE_P(changelog, changelog_steps, ::testing::ValuesIn(step_cases),
                         ::testing::PrintToStringParamName());

TEST(changelog, finds_release_dates_by_version_precedence) {
  const release_headings entries = parse_changelog("## [1.2.0] - 2026-01-02\n## 1.1.0\n");
  // Build metadata does not count in precedence, so 1.2.0+build finds the date of 1.2.0.
  const move_facts up = facts_of_move(entries, version("1.1.0"), version("1.2.0+build"));
  // Absent for two different reasons in this test: 1.1.0 is listed without a date, and 1.0.0
  // further down is not listed at all.
  EXPECT_EQ(up.from_date, std::nullopt);
  EXPECT_EQ(up.to_date, "2026-01-02");
  const move_facts down = facts_of_move(entries, version("1.2.0"), version("1.0.0"));
  EXPECT_EQ(down.from_date, "2026-01-02");
  EXPECT_EQ(down.to_date, std::nullopt);
}

// Headings "## 1.0.<n>" for n = 1 up to as many as fit in `size` bytes, in the order `arrange`
// leaves them, padded with blank lines to exactly `size` bytes; `count` is how many there are.
struct big_changelog {
  std::string text;
  std::size_t count = 0;
};

// With a size of 30, the headings for 1, 2 and 3 take 9 bytes each; a fourth would make 36, so
// `count` is 3 and three line feeds fill the rest.
big_changelog changelog_of_size(std::size_t size,
                                const std::function<void(std::vector<std::string>&)>& arrange) {
  std::vector<std::string> lines;
  std::size_t used = 0;
  for (std::size_t n = 1;; ++n) {
    std::string line = "## 1.0." + std::to_string(n) + "\n";
    // The loop's only way out: the first heading that does not fit ends it.
    if (used + line.size() > size) break;
    used += line.size();
    lines.push_back(std::move(line));
  }
  big_changelog result;
  result.count = lines.size();
  // Called after counting, so `arrange` must keep the number of lines. It must not make them
  // longer in total either, or the resize below would cut the last headings off instead of
  // padding.
  arrange(lines);
  result.text.reserve(size);
  for (const std::string& line : lines) result.text += line;
  result.text.resize(size, '\n');
  return result;
}

// Returns a string of its own, so a view of it made by version() lasts only to the end of the full
// expression.
std::string v(std::size_t patch) {
  return "1.0." + std::to_string(patch);
}

// An order of the headings of a changelog at the size limit; `copies` is how many times each
// release is listed.
struct heading_order {
  const char* name;
  void (*arrange)(std::vector<std::string>& lines);
  std::size_t copies = 1;
};

void PrintTo(const heading_order& c, std::ostream* out) {
  *out << c.name;
}

// The lines arrive in ascending order, so reversing them puts the highest version on top.
void newest_first(std::vector<std::string>& lines) {
  std::reverse(lines.begin(), lines.end());
}

// Nothing to do, as changelog_of_size already builds the lines in ascending order.
void oldest_first(std::vector<std::string>&) {}

// The same shuffle on every run, so that a failing order can be run again.
void shuffled(std::vector<std::string>& lines) {
  std::mt19937 seed(16);
  std::shuffle(lines.begin(), lines.end(), seed);
}

// The second half repeats the first.
void each_twice_shuffled(std::vector<std::string>& lines) {
  const std::size_t half = lines.size() / 2;
  for (std::size_t i = half; i < lines.size(); ++i) lines[i] = lines[i - half];
  shuffled(lines);
}

class changelog_at_the_size_limit : public ::testing::TestWithParam<heading_order> {};

TEST_P(changelog_at_the_size_limit, counts_each_release_once) {
  const heading_order& c = GetParam();
  const vc::temp_dir root{"vyr-unit", "a scratch directory"};
  // Exactly the limit must still load; a later test shows that one byte more is refused.
  const big_changelog big = changelog_of_size(changelog_size_limit, c.arrange);
  // Rounds down, which matches each_twice_shuffled for an odd number of lines too.
  const std::size_t releases = big.count / c.copies;
  vc::write_file(root / "CHANGELOG.md", big.text);

  const loaded_changelog loaded = load_changelog(root.path());
  ASSERT_FALSE(loaded.problem.has_value()) << *loaded.problem;
  // Loading keeps every heading, repeated ones included; only the step count brings them down to
  // one each.
  EXPECT_EQ(loaded.entries.size(), big.count);
  // 1.0.0 is not listed and lies below all the headings, so the move passes every release, in
  // either direction.
  EXPECT_EQ(steps_of(loaded.entries, version("1.0.0"), version(v(releases))), releases);
  EXPECT_EQ(steps_of(loaded.entries, version(v(releases)), version("1.0.0")), releases);
  // Starts and ends inside the list: with 1000 releases it goes from 1.0.100 to 1.0.500, which is
  // 400 steps, as the starting version is not counted.
  EXPECT_EQ(steps_of(loaded.entries, version(v(100)), version(v(releases / 2))),
            releases / 2 - 100);
  // Nothing listed lies above the newest release, so the count of 0 is raised to 1.
  EXPECT_EQ(steps_of(loaded.entries, version(v(releases)), version("2.0.0")), 1u);
}

const std::vector<heading_order> heading_orders = {
    {"newest_first", newest_first},
    {"oldest_first", oldest_first},
    {"shuffled", shuffled},
    {"each_twice_shuffled", each_twice_shuffled, 2},
};

INSTANTIATE_TEST_SUITE_P(changelog, changelog_at_the_size_limit,
                         ::testing::ValuesIn(heading_orders), ::testing::PrintToStringParamName());

TEST(changelog, loads_from_the_plugin_root_and_tolerates_its_absence) {
  const vc::temp_dir root{"vyr-unit", "a scratch directory"};
  // No plugin root is an ordinary state: no entries, and no problem to report.
  EXPECT_TRUE(load_changelog(std::nullopt).entries.empty());
  EXPECT_FALSE(load_changelog(std::nullopt).problem.has_value());

  const loaded_changelog missing = load_changelog(root.path());
  EXPECT_TRUE(missing.entries.empty());
  // The streamed text is evaluated only when the check fails, that is, when there is a problem to
  // dereference.
  EXPECT_FALSE(missing.problem.has_value()) << *missing.problem;

  vc::write_file(root / "CHANGELOG.md", six_entry_changelog);
  const loaded_changelog present = load_changelog(root.path());
  EXPECT_EQ(present.entries.size(), 6u);
  EXPECT_FALSE(present.problem.has_value()) << *present.problem;
}

TEST(changelog, refuses_an_oversized_or_non_regular_changelog_with_a_reason) {
  const vc::temp_dir oversized{"vyr-unit", "a scratch directory"};
  // One byte over the limit.
  std::string huge(changelog_size_limit + 1, '\n');
  // Overwrites 9 bytes with 9, so the size stays the same. With a valid heading at the top, an
  // empty result can only mean that the file was refused, not that it held no release.
  huge.replace(0, 9, "## 9.9.9\n");
  vc::write_file(oversized / "CHANGELOG.md", huge);
  const loaded_changelog too_large = load_changelog(oversized.path());
  EXPECT_TRUE(too_large.entries.empty());
  // Has to be an ASSERT, since the next line dereferences the problem.
  ASSERT_TRUE(too_large.problem.has_value());
  EXPECT_NE(too_large.problem->find("larger than 8 MiB"), std::string::npos) << *too_large.problem;

  const vc::temp_dir directory{"vyr-unit", "a scratch directory"};
  // A directory has the right name but is no file to read; it must be told as a problem, unlike a
  // missing changelog.
  std::filesystem::create_directory(directory / "CHANGELOG.md");
  const loaded_changelog not_a_file = load_changelog(directory.path());
  EXPECT_TRUE(not_a_file.entries.empty());
  ASSERT_TRUE(not_a_file.problem.has_value());
  EXPECT_NE(not_a_file.problem->find("not a regular file"), std::string::npos)
      << *not_a_file.problem;
}

// The check for a regular file must look at what the link leads to: refusing links as such would
// lose this changelog.
TEST(changelog, follows_a_link_to_a_regular_file_as_store_style_layouts_make) {
  const vc::temp_dir store{"vyr-unit", "a scratch directory"};
  const vc::temp_dir root{"vyr-unit", "a scratch directory"};
  vc::write_file(store / "CHANGELOG.md", six_entry_changelog);
  std::filesystem::create_symlink(store / "CHANGELOG.md", root / "CHANGELOG.md");
  const loaded_changelog linked = load_changelog(root.path());
  EXPECT_EQ(linked.entries.size(), 6u);
  EXPECT_FALSE(linked.problem.has_value()) << *linked.problem;
}

// Opening a FIFO for reading normally blocks until a writer opens it, and none ever does here. A
// load that waited would hang the test instead of failing it.
TEST(changelog, refuses_a_link_to_a_fifo_without_waiting_for_a_writer) {
  const vc::temp_dir root{"vyr-unit", "a scratch directory"};
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
  // Reached through a link, so the refusal must rest on the target's type and not on that of the
  // name in the plugin root.
  std::filesystem::create_symlink(root / "fifo", root / "CHANGELOG.md");
  const loaded_changelog refused = load_changelog(root.path());
  EXPECT_TRUE(refused.entries.empty());
  ASSERT_TRUE(refused.problem.has_value());
  EXPECT_NE(refused.problem->find("not a regular file"), std::string::npos) << *refused.problem;
}

}  // namespace
}  // namespace vyr
