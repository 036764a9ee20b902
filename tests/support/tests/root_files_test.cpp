#include "root_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <system_error>

#include "file_io.hpp"
#include "sandbox.hpp"
#include "standard_fixtures.hpp"

namespace {

namespace fs = std::filesystem;

class root_files : public ::testing::Test {
 protected:
  vc::Sandbox sandbox;
  const fs::path& root = sandbox.root();
  fs::path sentinel = root / "last-seen-version.json";
};

TEST_F(root_files, sentinel_is_written_exactly_and_unescaped) {
  struct row {
    const char* version;
    std::string bytes;
  };
  const row rows[] = {
      {"1.10.9", "{\"version\":\"1.10.9\"}"},    // 20 bytes
      {"1.10.10", "{\"version\":\"1.10.10\"}"},  // 21 bytes
      {"1.\"10", "{\"version\":\"1.\"10\"}"},    // not valid JSON, on purpose
      {"", "{\"version\":\"\"}"},
  };
  for (const auto& [version, bytes] : rows) {
    SCOPED_TRACE(version);
    vc::write_sentinel(root, version);
    EXPECT_EQ(vc::read_file(sentinel), bytes);
  }
}

TEST_F(root_files, writes_replace_longer_content) {
  vc::write_raw_sentinel(root, "a much longer previous sentinel content");
  vc::write_sentinel(root, "1.10.9");
  EXPECT_EQ(vc::read_file(sentinel), "{\"version\":\"1.10.9\"}");
}

TEST_F(root_files, read_sentinel_round_trips_raw_bytes) {
  for (const std::string content :
       {"not-json-at-all-just-garbage", " {\"version\":\"1.10.9\"}\n", "", "caf\xc3\xa9"}) {
    SCOPED_TRACE(content);
    vc::write_raw_sentinel(root, content);
    EXPECT_EQ(vc::read_file(sentinel), content);
    EXPECT_EQ(vc::read_sentinel(root), content);
  }
}

TEST_F(root_files, read_sentinel_is_absent_when_missing_or_not_utf8) {
  EXPECT_EQ(vc::read_sentinel(root), std::nullopt);
  for (const std::string content : {"{\"version\":\"1.10.\xff\"}", "\xc0\xaf", "\xf0\x9f\x98"}) {
    SCOPED_TRACE(content);
    vc::write_raw_sentinel(root, content);
    EXPECT_EQ(vc::read_sentinel(root), std::nullopt);
  }
}

// The fixture itself is pinned: the suite's step counts and dates rest on this exact text.
TEST_F(root_files, changelog_is_the_six_entry_text) {
  vc::write_changelog(root);
  const std::string text = vc::read_file(root / "CHANGELOG.md").value_or("");
  EXPECT_EQ(text, vc::six_entry_changelog);
  EXPECT_EQ(text.size(), 312u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_TRUE(
      text.starts_with("# Changelog\n\n## [1.10.10] - 2026-05-16\n\n"
                       "- Multi-step test entry for 1.10.10.\n\n## [1.10.9] - 2026-05-15\n"))
      << text;
  EXPECT_TRUE(text.ends_with("\n## [1.10.5] - 2026-05-11\n\n- Entry for 1.10.5.\n")) << text;
}

}  // namespace
