#include "root_files.hpp"

#include <nlohmann/json.hpp>

#include "file_io.hpp"
#include "standard_fixtures.hpp"
#include "text_view.hpp"

namespace vc {

void write_sentinel(const std::filesystem::path& root, std::string_view version) {
  write_file(root / sentinel_file_name, sentinel_text(version));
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
  write_file(root / changelog_file_name, six_entry_changelog);
}

void write_upgrade_fixtures(const std::filesystem::path& root, std::string_view seen_version) {
  write_changelog(root);
  write_sentinel(root, seen_version);
}

std::optional<std::string> recorded_version(const std::optional<std::string>& sentinel) {
  if (!sentinel) return std::nullopt;
  const auto document = nlohmann::json::parse(*sentinel, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return std::nullopt;
  const auto version = document.find("version");
  if (version == document.end() || !version->is_string()) return std::nullopt;
  return version->get<std::string>();
}

}  // namespace vc
