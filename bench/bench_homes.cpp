/*
 * Lays out on disk the directories that benchmark runs work in, and reads back what they leave.
 * make_hook_home comes first, since it creates the perch directory where fill_spool puts its
 * database; write_sentinel_text and add_other_perches then alter such a home. The two changelog
 * writers fill a plugin root and share one padding step.
 */
#include "bench_homes.hpp"

#include <algorithm>
#include <random>
#include <utility>

#include "file_io.hpp"
#include "sqlite_db.hpp"

namespace bench {

namespace fs = std::filesystem;

bool records_version(std::string_view sentinel, std::string_view version) {
  // The closing quote is part of the prefix, so a sentinel for 1.2.01 does not pass for 1.2.0.
  const std::string start = R"({"version":")" + std::string(version) + "\"";
  // The size test must come before the indexing. In a bare {"version":"1.2.0"} the character after
  // the prefix is also the final brace.
  return sentinel.starts_with(start) && sentinel.size() > start.size() &&
         (sentinel[start.size()] == ',' || sentinel[start.size()] == '}') &&
         sentinel.ends_with('}');
}
void make_hook_home(const fs::path& home, std::string_view seen_version) {
  const fs::path perch = home / "vyrery" / "bench-perch";
  fs::create_directories(perch);
  vc::write_file(perch / "ready", "");
  vc::write_file(perch / "info.json", R"({"vyr_id":"bench-perch","session_id":")" +
                                          std::string(bench_session) + R"(","mode":"listen"})");
  vc::write_file(home / "CHANGELOG.md", vc::six_entry_changelog);
  vc::write_file(home / "last-seen-version.json", sentinel_text(seen_version));
  // Every sentinel vyr wrote was written under this lock, which stays: a home that records an
  // older version has it already.
  vc::write_file(home / "last-seen-version.json.lock", "");
}

void write_sentinel_text(const fs::path& home, std::string_view text) {
  vc::write_file(home / "last-seen-version.json", std::string(text));
}

void fill_spool(const fs::path& home, int rows) {
  // The recursion emits 1 before it tests the bound, so `rows` must be at least 1. Two rows give
  // id 1 from 'peer' and id 2 from 'version-change'; an even count thus ends on a notice. CREATE
  // TABLE fails if the spool already has the table.
  vc::execute(home / "vyrery" / "bench-perch" / "spool.db",
              "CREATE TABLE messages(id INTEGER PRIMARY KEY AUTOINCREMENT, from_id TEXT NOT NULL, "
              "body TEXT NOT NULL, created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);"
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                  std::to_string(rows) +
                  ") INSERT INTO messages(from_id, body) SELECT CASE i % 2 WHEN 0 THEN "
                  "'version-change' ELSE 'peer' END, 'message ' || i FROM n;");
}

namespace {

// Writes `text`, padded with blank lines to the size bound, as the changelog of `plugin_root`.
void write_changelog_at_size_bound(const fs::path& plugin_root, std::string text) {
  // Resizing would also cut a longer text, so callers pass at most the limit.
  text.resize(changelog_size_limit, '\n');
  fs::create_directories(plugin_root);
  vc::write_file(plugin_root / "CHANGELOG.md", text);
}

}  // namespace

void write_maximal_changelog(const fs::path& plugin_root) {
  constexpr std::string_view heading = "## 1.0.0\n";
  // Headings are 9 bytes, so the loop leaves at most 8 bytes to pad.
  std::string text(vc::six_entry_changelog);
  while (text.size() + heading.size() <= changelog_size_limit) text += heading;
  write_changelog_at_size_bound(plugin_root, std::move(text));
}

void write_shuffled_changelog(const fs::path& plugin_root) {
  std::vector<std::string> headings;
  std::size_t size = 0;
  // Headings never get shorter as the number grows, so the first that does not fit ends the
  // search.
  for (int number = 1;; ++number) {
    std::string heading = "## " + std::string(new_version) + "-" + std::to_string(number) + "\n";
    if (size + heading.size() > changelog_size_limit) break;
    size += heading.size();
    headings.push_back(std::move(heading));
  }
  // A fixed seed: every bench run times the same changelog.
  std::mt19937 generator(20261218);
  // The standard fixes the generator's sequence but not how std::shuffle uses it, so another
  // standard library may produce another order.
  std::shuffle(headings.begin(), headings.end(), generator);
  std::string text;
  text.reserve(changelog_size_limit);
  for (const std::string& heading : headings) text += heading;
  write_changelog_at_size_bound(plugin_root, std::move(text));
}

void add_other_perches(const fs::path& home, int count) {
  for (int index = 0; index < count; ++index) {
    const std::string name = "a-perch-" + std::to_string(index);
    const fs::path perch = home / "vyrery" / name;
    fs::create_directories(perch);
    vc::write_file(perch / "ready", "");
    // No session id here equals bench_session: index 7 gives "other-7".
    vc::write_file(perch / "info.json", R"({"vyr_id":")" + name + R"(","session_id":"other-)" +
                                            std::to_string(index) + R"(","mode":"listen"})");
  }
}

std::vector<std::string> hook_environment(const fs::path& home, const fs::path& plugin_root) {
  return {
      "PATH=/usr/bin:/bin",
      "HOME=" + home.string(),
      "QMX_HOME=" + home.string(),
      "CLAUDE_PLUGIN_ROOT=" + (plugin_root.empty() ? home : plugin_root).string(),
      "QMX_OVERRIDE_PKG_VERSION=" + std::string(new_version),
  };
}

// A missing sentinel reads as "", which records_version rejects.
std::string read_whole_file(const fs::path& path) {
  return vc::read_file(path).value_or("");
}

}  // namespace bench
