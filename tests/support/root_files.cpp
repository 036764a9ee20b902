#include "root_files.hpp"

#include "text_view.hpp"

namespace vc {

const std::string_view changelog_text =
    "# Changelog\n"
    "\n"
    "## [1.10.10] - 2026-05-16\n"
    "\n"
    "- Multi-step test entry for 1.10.10.\n"
    "\n"
    "## [1.10.9] - 2026-05-15\n"
    "\n"
    "- Entry for 1.10.9.\n"
    "\n"
    "## [1.10.8] - 2026-05-14\n"
    "\n"
    "- Entry for 1.10.8.\n"
    "\n"
    "## [1.10.7] - 2026-05-13\n"
    "\n"
    "- Entry for 1.10.7.\n"
    "\n"
    "## [1.10.6] - 2026-05-12\n"
    "\n"
    "- Entry for 1.10.6.\n"
    "\n"
    "## [1.10.5] - 2026-05-11\n"
    "\n"
    "- Entry for 1.10.5.\n";

void write_sentinel(const std::filesystem::path& root, std::string_view version) {
  std::string content = "{\"version\":\"";
  content += version;
  content += "\"}";
  write_file(root / sentinel_file_name, content);
}

void write_raw_sentinel(const std::filesystem::path& root, std::string_view content) {
  write_file(root / sentinel_file_name, content);
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  std::optional<std::string> content = read_file(path);
  if (!content || !is_valid_utf8(*content)) return std::nullopt;
  return content;
}

std::optional<std::string> read_sentinel(const std::filesystem::path& root) {
  return read_text_file(root / sentinel_file_name);
}

void write_changelog(const std::filesystem::path& root) {
  write_file(root / changelog_file_name, changelog_text);
}

}  // namespace vc
