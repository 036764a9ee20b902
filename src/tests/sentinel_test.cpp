#include "sentinel.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "scratch_dir.hpp"

namespace vyr {
namespace {

using namespace std::string_view_literals;

struct parse_case {
  std::string_view name;
  std::string_view content;
  std::optional<std::string_view> version;
};

TEST(sentinel, parses_only_an_object_with_a_semver_version_string) {
  const std::vector<parse_case> cases = {
      {"compact", R"({"version":"1.10.9"})", "1.10.9"},
      {"spaced, with a line break", " { \"version\" : \"1.10.9\" }\n", "1.10.9"},
      {"other members are ignored", R"({"seen_at":1,"version":"2.0.0-rc.1"})", "2.0.0-rc.1"},
      {"empty file", "", std::nullopt},
      {"garbage", "not-json-at-all-just-garbage", std::nullopt},
      {"truncated", R"({"version":"1.10)", std::nullopt},
      {"array", R"(["1.10.9"])", std::nullopt},
      {"bare string", R"("1.10.9")", std::nullopt},
      {"no version", R"({"versions":"1.10.9"})", std::nullopt},
      {"version is a number", R"({"version":1.109})", std::nullopt},
      {"version is null", R"({"version":null})", std::nullopt},
      {"version is an object", R"({"version":{"major":1}})", std::nullopt},
      {"version is a shell command substitution", R"j({"version":"$(echo pwned)"})j", std::nullopt},
      {"version with a leading v", R"({"version":"v1.10.9"})", std::nullopt},
      {"version is not strict semver", R"({"version":"1.10"})", std::nullopt},
      {"invalid UTF-8", "{\"version\":\"1.10.9\xff\"}", std::nullopt},
      {"NUL byte", "{\"version\":\"1.10.9\"}\0"sv, std::nullopt},
  };
  for (const parse_case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(parse_sentinel(c.content),
              c.version ? std::optional<std::string>(*c.version) : std::nullopt);
  }
}

TEST(sentinel, formats_compact_json_with_no_line_break) {
  EXPECT_EQ(format_sentinel("1.10.10"), R"({"version":"1.10.10"})");
  EXPECT_EQ(format_sentinel("1.0.0-rc.1+build.5"), R"({"version":"1.0.0-rc.1+build.5"})");
}

TEST(sentinel, reads_missing_oversized_and_non_file_sentinels_as_no_version) {
  const testing::scratch_dir home;
  EXPECT_EQ(read_sentinel_version(home / "missing.json"), std::nullopt);

  std::string oversized = R"({"version":"1.10.9"})";
  oversized.append(sentinel_size_limit, ' ');
  testing::write_file(home / "oversized.json", oversized);
  EXPECT_EQ(read_sentinel_version(home / "oversized.json"), std::nullopt);

  std::filesystem::create_directory(home / "directory.json");
  EXPECT_EQ(read_sentinel_version(home / "directory.json"), std::nullopt);

  testing::write_file(home / "valid.json", R"({"version":"1.10.9"})");
  EXPECT_EQ(read_sentinel_version(home / "valid.json"), "1.10.9");
}

class sentinel_write : public ::testing::Test {
 protected:
  std::vector<std::string> directory_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home_.path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  const std::vector<std::string> only_the_sentinel = {"last-seen-version.json"};
  testing::scratch_dir home_;
  std::filesystem::path sentinel_ = home_ / "last-seen-version.json";
};

struct write_case {
  flush_policy policy;
  std::string_view version;
  std::string_view bytes;
};

TEST_F(sentinel_write, creates_the_exact_bytes_and_leaves_no_temporary_file) {
  const std::vector<write_case> cases = {
      {flush_policy::flush, "1.10.10", R"({"version":"1.10.10"})"},
      {flush_policy::no_flush, "2.0.0-rc.1", R"({"version":"2.0.0-rc.1"})"},
  };
  for (const write_case& c : cases) {
    SCOPED_TRACE(std::string(c.version));
    write_sentinel(sentinel_, c.version, c.policy);
    EXPECT_EQ(testing::read_file(sentinel_), c.bytes);
    EXPECT_EQ(directory_entries(), only_the_sentinel);
  }
}

TEST_F(sentinel_write, replaces_a_longer_sentinel_whole) {
  testing::write_file(sentinel_, R"({"version":"1.10.10-a.long.pre.release","note":"older"})");
  write_sentinel(sentinel_, "1.10.9");
  EXPECT_EQ(testing::read_file(sentinel_), R"({"version":"1.10.9"})");
  EXPECT_EQ(directory_entries(), only_the_sentinel);
}

// Makes every write that would grow a file fail with EFBIG for its lifetime.
class no_file_growth {
 public:
  no_file_growth() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    saved_handler_ = ::signal(SIGXFSZ, SIG_IGN);  // EFBIG instead of death by signal
    rlimit zero = saved_;
    zero.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &zero);
  }
  no_file_growth(const no_file_growth&) = delete;
  no_file_growth& operator=(const no_file_growth&) = delete;
  ~no_file_growth() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, saved_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t saved_handler_{};
};

TEST_F(sentinel_write, failure_leaves_the_old_sentinel_intact_and_no_temporary_file) {
  testing::write_file(sentinel_, R"({"version":"1.10.9"})");
  {
    const no_file_growth full_disk;
    EXPECT_THROW(write_sentinel(sentinel_, "1.10.10"), std::system_error);
  }
  EXPECT_EQ(testing::read_file(sentinel_), R"({"version":"1.10.9"})");
  EXPECT_EQ(directory_entries(), only_the_sentinel);
}

TEST_F(sentinel_write, refuses_to_replace_a_directory) {
  std::filesystem::create_directories(sentinel_ / "inside");
  EXPECT_THROW(write_sentinel(sentinel_, "1.10.10"), std::system_error);
  EXPECT_TRUE(std::filesystem::is_directory(sentinel_ / "inside"));
  EXPECT_EQ(directory_entries(), only_the_sentinel);
}

}  // namespace
}  // namespace vyr
