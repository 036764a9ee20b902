#include "changelog.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scratch_dir.hpp"
#include "standard_fixtures.hpp"

namespace vyr {
namespace {

using vc::one_entry_changelog;
using vc::six_entry_changelog;

semver version(std::string_view text) {
  auto parsed = parse_semver(text);
  if (!parsed) throw std::invalid_argument("test versions must be valid");
  return *parsed;
}

std::vector<std::string> versions_of(const std::vector<changelog_entry>& entries) {
  std::vector<std::string> texts;
  for (const changelog_entry& entry : entries) texts.push_back(to_string(entry.version));
  return texts;
}

struct heading_case {
  std::string_view line;
  std::optional<std::string_view> version;  // absent: not a release heading
  std::optional<std::string_view> date;
};

TEST(changelog, parses_release_headings_in_their_common_forms) {
  const std::vector<heading_case> cases = {
      {"## [1.2.3] - 2026-05-16", "1.2.3", "2026-05-16"},
      {"## [1.2.3]", "1.2.3", std::nullopt},
      {"## 1.2.3", "1.2.3", std::nullopt},
      {"## v1.2.3", "1.2.3", std::nullopt},
      {"## [v1.2.3] - 2026-05-16", "1.2.3", "2026-05-16"},
      {"## 1.2.3 - 2026-05-16", "1.2.3", "2026-05-16"},
      {"## 1.2.3 2026-05-16", "1.2.3", "2026-05-16"},
      {"## [1.2.3-rc.1] - 2024-02-29", "1.2.3-rc.1", "2024-02-29"},
      {"## [1.2.3] - 2026-02-30", "1.2.3", std::nullopt},
      {"## [1.2.3] - 2026-5-16", "1.2.3", std::nullopt},
      {"## [1.2.3] - 2026-05-16T10:00", "1.2.3", std::nullopt},
      {"## [1.2.3] - {new}", "1.2.3", std::nullopt},
      {"## [1.2.3] - released 2026-05-16", "1.2.3", std::nullopt},
      {"## [Unreleased]", std::nullopt, std::nullopt},
      {"## Unreleased", std::nullopt, std::nullopt},
      {"### 1.2.3", std::nullopt, std::nullopt},
      {"# 1.2.3", std::nullopt, std::nullopt},
      {"##1.2.3", std::nullopt, std::nullopt},
      {" ## 1.2.3", std::nullopt, std::nullopt},
      {"## [01.2.3]", std::nullopt, std::nullopt},
      {"## [1.2.3", std::nullopt, std::nullopt},
      {"## 1.2", std::nullopt, std::nullopt},
      {"- Entry for 1.2.3.", std::nullopt, std::nullopt},
  };
  for (const heading_case& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    const std::optional<changelog_entry> entry = parse_release_heading(c.line);
    ASSERT_EQ(entry.has_value(), c.version.has_value());
    if (!entry) continue;
    EXPECT_EQ(to_string(entry->version), *c.version);
    EXPECT_EQ(entry->release_date, c.date ? std::optional<std::string>(*c.date) : std::nullopt);
  }
}

TEST(changelog, reads_headings_in_order_with_lf_or_crlf_line_ends) {
  std::string crlf;
  for (const char c : six_entry_changelog) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const std::vector<std::string> expected = {"1.10.10", "1.10.9", "1.10.8",
                                             "1.10.7",  "1.10.6", "1.10.5"};
  for (const std::string_view text : {six_entry_changelog, std::string_view(crlf)}) {
    const std::vector<changelog_entry> entries = parse_changelog(text);
    EXPECT_EQ(versions_of(entries), expected);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().release_date, "2026-05-11");
  }
}

struct step_case {
  std::string_view name;
  std::string_view changelog;
  std::string_view from;
  std::string_view to;
  std::size_t steps;
};

TEST(changelog, counts_the_releases_between_two_versions) {
  const std::vector<step_case> cases = {
      {"one step", six_entry_changelog, "1.10.9", "1.10.10", 1},
      {"five steps", six_entry_changelog, "1.10.5", "1.10.10", 5},
      {"entries above the new version are left out", six_entry_changelog, "1.10.5", "1.10.8", 3},
      {"changelog lacks the new entry: floors to 1", one_entry_changelog, "1.10.9", "1.10.10", 1},
      {"downgrade floors to 1", six_entry_changelog, "1.10.10", "1.10.5", 1},
      {"no changelog floors to 1", "", "1.10.5", "1.10.10", 1},
      {"unreleased section is not a release",
       "## [Unreleased]\n- Next.\n## [1.10.10]\n## [1.10.9]\n## [1.10.8]\n", "1.10.8", "1.10.10",
       2},
      {"a version listed twice counts once", "## 1.1.0\n## [1.1.0+build.7]\n## 1.0.1\n", "1.0.0",
       "1.1.0", 2},
      {"pre-releases count by precedence", "## 1.1.0\n## 1.1.0-rc.2\n## 1.1.0-rc.1\n## 1.0.0\n",
       "1.1.0-rc.1", "1.1.0", 2},
  };
  for (const step_case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const std::vector<changelog_entry> entries = parse_changelog(c.changelog);
    EXPECT_EQ(count_steps(entries, version(c.from), version(c.to)), c.steps);
  }
}

TEST(changelog, finds_release_dates_by_version_precedence) {
  const std::vector<changelog_entry> entries =
      parse_changelog("## [1.2.0] - 2026-01-02\n## 1.1.0\n");
  EXPECT_EQ(release_date_of(entries, version("1.2.0+build")), "2026-01-02");
  EXPECT_EQ(release_date_of(entries, version("1.1.0")), std::nullopt);
  EXPECT_EQ(release_date_of(entries, version("1.0.0")), std::nullopt);
}

TEST(changelog, loads_from_the_plugin_root_and_tolerates_its_absence) {
  const testing::scratch_dir root;
  EXPECT_TRUE(load_changelog(std::nullopt).entries.empty());
  EXPECT_FALSE(load_changelog(std::nullopt).problem.has_value());

  const loaded_changelog missing = load_changelog(root.path());
  EXPECT_TRUE(missing.entries.empty());
  EXPECT_FALSE(missing.problem.has_value()) << *missing.problem;

  testing::write_file(root / "CHANGELOG.md", six_entry_changelog);
  const loaded_changelog present = load_changelog(root.path());
  EXPECT_EQ(present.entries.size(), 6u);
  EXPECT_FALSE(present.problem.has_value()) << *present.problem;
}

TEST(changelog, refuses_an_oversized_or_non_regular_changelog_with_a_reason) {
  const testing::scratch_dir oversized;
  std::string huge(changelog_size_limit + 1, '\n');
  huge.replace(0, 9, "## 9.9.9\n");
  testing::write_file(oversized / "CHANGELOG.md", huge);
  const loaded_changelog too_large = load_changelog(oversized.path());
  EXPECT_TRUE(too_large.entries.empty());
  ASSERT_TRUE(too_large.problem.has_value());
  EXPECT_NE(too_large.problem->find("larger than 8 MiB"), std::string::npos) << *too_large.problem;

  const testing::scratch_dir directory;
  std::filesystem::create_directory(directory / "CHANGELOG.md");
  const loaded_changelog not_a_file = load_changelog(directory.path());
  EXPECT_TRUE(not_a_file.entries.empty());
  ASSERT_TRUE(not_a_file.problem.has_value());
  EXPECT_NE(not_a_file.problem->find("not a regular file"), std::string::npos)
      << *not_a_file.problem;
}

}  // namespace
}  // namespace vyr
