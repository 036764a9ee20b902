#include "bench_homes.hpp"

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace bench {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view six_entry_changelog =
    "# Changelog\n\n"
    "## [1.10.10] - 2026-05-16\n\n- Multi-step test entry for 1.10.10.\n\n"
    "## [1.10.9] - 2026-05-15\n\n- Entry for 1.10.9.\n\n"
    "## [1.10.8] - 2026-05-14\n\n- Entry for 1.10.8.\n\n"
    "## [1.10.7] - 2026-05-13\n\n- Entry for 1.10.7.\n\n"
    "## [1.10.6] - 2026-05-12\n\n- Entry for 1.10.6.\n\n"
    "## [1.10.5] - 2026-05-11\n\n- Entry for 1.10.5.\n";

void write_file(const fs::path& path, std::string_view content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

std::string sentinel_text(std::string_view version) {
  return R"({"version":")" + std::string(version) + R"("})";
}

bool records_version(std::string_view sentinel, std::string_view version) {
  const std::string start = R"({"version":")" + std::string(version) + "\"";
  return sentinel.starts_with(start) && sentinel.size() > start.size() &&
         (sentinel[start.size()] == ',' || sentinel[start.size()] == '}') &&
         sentinel.ends_with('}');
}

void make_hook_home(const fs::path& home, std::string_view seen_version) {
  const fs::path perch = home / "vyrery" / "bench-perch";
  fs::create_directories(perch);
  write_file(perch / "ready", "");
  write_file(perch / "info.json", R"({"vyr_id":"bench-perch","session_id":")" +
                                      std::string(bench_session) + R"(","mode":"listen"})");
  write_file(home / "CHANGELOG.md", six_entry_changelog);
  write_file(home / "last-seen-version.json", sentinel_text(seen_version));
  // Every sentinel vyr wrote was written under this lock, which stays: a home that records an
  // older version has it already.
  write_file(home / "last-seen-version.json.lock", "");
}

void add_other_perches(const fs::path& home, int count) {
  for (int index = 0; index < count; ++index) {
    const std::string name = "a-perch-" + std::to_string(index);
    const fs::path perch = home / "vyrery" / name;
    fs::create_directories(perch);
    write_file(perch / "ready", "");
    write_file(perch / "info.json", R"({"vyr_id":")" + name + R"(","session_id":"other-)" +
                                        std::to_string(index) + R"(","mode":"listen"})");
  }
}

std::vector<std::string> hook_environment(const fs::path& home) {
  return {
      "PATH=/usr/bin:/bin",
      "HOME=" + home.string(),
      "QMX_HOME=" + home.string(),
      "CLAUDE_PLUGIN_ROOT=" + home.string(),
      "QMX_OVERRIDE_PKG_VERSION=" + std::string(new_version),
  };
}

std::string read_whole_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

scratch_root::scratch_root() {
  std::string name = (fs::temp_directory_path() / "vyr-bench-XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "cannot create " + name);
  }
  path_ = name;
}

scratch_root::~scratch_root() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace bench
