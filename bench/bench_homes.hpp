// The product homes and spools the benchmark runs in, laid out as a host would leave them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "standard_fixtures.hpp"
#include "temp_dir.hpp"

namespace bench {

inline constexpr std::string_view bench_session = "bench-session";
inline constexpr std::string_view bench_payload = R"({"session_id":"bench-session"})";
inline constexpr std::string_view old_version = vc::old_version;
inline constexpr std::string_view new_version = vc::tool_version;

using vc::sentinel_text;

// Whether `sentinel` is one vyr wrote for `version`: {"version":"X.Y.Z"} with, perhaps, more
// members after the version (vyr's own sentinels carry a write id).
bool records_version(std::string_view sentinel, std::string_view version);

// Fills the empty directory `home` as a product home and plugin root at once, as vyr's earlier
// runs left it: one perch of bench_session, a six-entry changelog, a sentinel recording
// `seen_version` and the sentinel's lock file.
void make_hook_home(const std::filesystem::path& home, std::string_view seen_version);

// Replaces the sentinel of `home` with `text`.
void write_sentinel_text(const std::filesystem::path& home, std::string_view text);

// Gives the perch of `home` a spool of `rows` messages, every other one a version-change notice,
// as a long-lived host's spool holds.
void fill_spool(const std::filesystem::path& home, int rows);

// The size bound of a changelog vyr reads.
inline constexpr std::size_t changelog_size_limit = 8 * 1024 * 1024;

// Writes "CHANGELOG.md" in `plugin_root` at exactly the size bound with as many release headings
// as fit: the six-entry changelog, then "## 1.0.0" lines, close to 932,000 headings in all.
void write_maximal_changelog(const std::filesystem::path& plugin_root);

// Writes "CHANGELOG.md" in `plugin_root` at exactly the size bound with as many distinct
// pre-releases of new_version as fit, close to 472,000, all inside the move from old_version, in
// a fixed pseudo-random order: no walk in changelog order can count them.
void write_shuffled_changelog(const std::filesystem::path& plugin_root);

// Adds `count` perches of other sessions to `home`, named so that they sort before its own
// perch: a scan that reads descriptors in name order reads all of them first.
void add_other_perches(const std::filesystem::path& home, int count);

// The environment of a hook run in `home`, running as new_version, with `plugin_root` (the home
// when empty); the floors get it too, so that every kind of run starts with an environment of
// about the same size.
std::vector<std::string> hook_environment(const std::filesystem::path& home,
                                          const std::filesystem::path& plugin_root = {});

// The whole content of `path`; empty when it cannot be read.
std::string read_whole_file(const std::filesystem::path& path);

// A fresh directory "vyr-bench-XXXXXX" under the system's temporary directory, removed with
// everything in it on destruction.
class scratch_root : public vc::temp_dir {
 public:
  scratch_root() : temp_dir("vyr-bench", "scratch directory") {}
};

}  // namespace bench
