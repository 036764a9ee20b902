#include "sentinel.hpp"

#include <nlohmann/json.hpp>

#include "json_document.hpp"
#include "semver.hpp"

namespace vyr {

std::optional<std::string> parse_sentinel(std::string_view content) {
  const nlohmann::json document = parse_json_document(content);
  if (!document.is_object()) return std::nullopt;
  const auto version = document.find("version");
  if (version == document.end() || !version->is_string()) return std::nullopt;
  const std::string& text = version->get_ref<const std::string&>();
  if (!is_semver(text)) return std::nullopt;
  return text;
}

std::string format_sentinel(std::string_view version) {
  // Escaped like any JSON string, so even a version that is not SemVer stays valid JSON.
  return nlohmann::json{{"version", version}}.dump(-1, ' ', false,
                                                   nlohmann::json::error_handler_t::replace);
}

bounded_read read_sentinel_file(const std::filesystem::path& path) {
  return read_regular_file(path, sentinel_size_limit);
}

std::optional<std::string> read_sentinel_version(const std::filesystem::path& path) {
  const bounded_read read = read_sentinel_file(path);
  if (read.status != read_status::ok) return std::nullopt;
  return parse_sentinel(read.content);
}

void write_sentinel(const std::filesystem::path& path, std::string_view version,
                    flush_policy policy) {
  replace_file_atomically(path, format_sentinel(version), policy);
}

}  // namespace vyr
