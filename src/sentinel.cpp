#include "sentinel.hpp"

#include <climits>
#include <cstring>
#include <nlohmann/json.hpp>

#include "hex.hpp"
#include "home_file.hpp"
#include "json_document.hpp"
#include "semver.hpp"

namespace vyr {

std::filesystem::path sentinel_path(const std::filesystem::path& qmx_home) {
  return qmx_home / "last-seen-version.json";
}

std::filesystem::path sentinel_lock_path(const std::filesystem::path& qmx_home) {
  return qmx_home / "last-seen-version.json.lock";
}

std::optional<sentinel_record> parse_sentinel_record(std::string_view content) {
  const nlohmann::json document = parse_json_document(content);
  if (!document.is_object()) return std::nullopt;
  const auto version = document.find("version");
  if (version == document.end() || !version->is_string()) return std::nullopt;
  sentinel_record record{version->get<std::string>(), {}, {}, {}};
  if (!is_semver(record.version)) return std::nullopt;
  if (const auto write_id = document.find("write_id");
      write_id != document.end() && write_id->is_string() &&
      is_random_id(write_id->get_ref<const std::string&>())) {
    record.write_id = write_id->get<std::string>();
  }
  if (const auto perch = document.find("notice_perch");
      perch != document.end() && perch->is_string()) {
    record.notice_perch = perch->get<std::string>();
  }
  if (const auto replaces = document.find("replaces");
      replaces != document.end() && replaces->is_object()) {
    const auto old_version = replaces->find("version");
    const auto old_write_id = replaces->find("write_id");
    if (old_version != replaces->end() && old_version->is_string() &&
        is_semver(old_version->get_ref<const std::string&>())) {
      record.replaces = sentinel_identity{old_version->get<std::string>(), {}};
      if (old_write_id != replaces->end() && old_write_id->is_string() &&
          is_random_id(old_write_id->get_ref<const std::string&>())) {
        record.replaces->write_id = old_write_id->get<std::string>();
      }
    }
  }
  return record;
}

std::optional<std::string> parse_sentinel(std::string_view content) {
  std::optional<sentinel_record> record = parse_sentinel_record(content);
  if (!record) return std::nullopt;
  return std::move(record->version);
}

namespace {

// A JSON string. Escaped like any, so even a version that is not SemVer stays valid JSON.
std::string json_string(std::string_view value) {
  return nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The members of a sentinel's object, "version" first, without the closing brace.
std::string opened_sentinel(std::string_view version, std::string_view write_id,
                            std::string_view notice_perch) {
  std::string text = R"({"version":)" + json_string(version);
  if (!write_id.empty()) text += R"(,"write_id":)" + json_string(write_id);
  if (!notice_perch.empty()) text += R"(,"notice_perch":)" + json_string(notice_perch);
  return text;
}

}  // namespace

std::string format_sentinel(std::string_view version, std::string_view write_id,
                            std::string_view notice_perch) {
  return opened_sentinel(version, write_id, notice_perch) + '}';
}

std::string format_sentinel(const sentinel_record& record) {
  std::string text = opened_sentinel(record.version, record.write_id, record.notice_perch);
  if (record.replaces) {
    text += R"(,"replaces":{"version":)" + json_string(record.replaces->version);
    if (!record.replaces->write_id.empty()) {
      text += R"(,"write_id":)" + json_string(record.replaces->write_id);
    }
    text += '}';
  }
  return text + '}';
}

std::string new_write_id() {
  return new_random_id();
}

std::string encode_perch_name(std::string_view name) {
  std::string encoded;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7f && c != '%') {
      encoded += c;
    } else {
      encoded += '%';
      append_hex(encoded, byte, hex_case::upper);
    }
  }
  return encoded;
}

std::optional<std::string> decode_perch_name(std::string_view encoded) {
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string name;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      name += encoded[i];
      continue;
    }
    if (encoded.size() - i < 3) return std::nullopt;
    const int high = digit(encoded[i + 1]);
    const int low = digit(encoded[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    name += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return name;
}

namespace {

// Whether every sentinel recording `version` stays within sentinel_size_limit: with a write id,
// the name of any perch the notice may go to, and the identity of a sentinel it replaces whose
// version passes this same check.
bool sentinel_can_record(std::string_view version) {
  // The largest sentinel the hook writes is one prepared with a notice: two write ids, the longest
  // perch name (a directory name of NAME_MAX bytes, each encoded as at most three characters that
  // JSON leaves as they are) and two versions, its own and the replaced one's, each held to this
  // bound. Counted, not formatted: every hook run asks this.
  constexpr std::size_t most_besides_versions =
      std::string_view(
          R"({"version":"","write_id":"","notice_perch":"","replaces":{"version":"","write_id":""}})")
          .size() +
      2 * write_id_length + 3 * NAME_MAX;
  const std::size_t escaped_version = json_string(version).size() - 2;
  return 2 * escaped_version + most_besides_versions <= sentinel_size_limit;
}

}  // namespace

std::string version_problem(std::string_view version) {
  if (!is_semver(version)) {
    std::string text = "version '" + std::string(version) + "' is not valid SemVer";
    if ((version.starts_with('v') || version.starts_with('V')) && is_semver(version.substr(1))) {
      return text + "; write it without the leading '" + version.front() +
             "': " + std::string(version.substr(1));
    }
    return text + " (MAJOR.MINOR.PATCH, such as 1.10.9)";
  }
  if (sentinel_can_record(version)) return {};
  return "version is " + std::to_string(version.size()) +
         " bytes long, too long for the 64 KiB a sentinel may hold";
}

bounded_read read_sentinel_file(const std::filesystem::path& path) {
  return read_regular_file(path, sentinel_size_limit);
}

sentinel_reading interpret_sentinel_read(const std::filesystem::path& path, bounded_read read) {
  sentinel_reading reading;
  constexpr const char* left = "; left as it is, no notice";
  switch (read.status) {
    case read_status::ok:
      if (std::optional<sentinel_record> record = parse_sentinel_record(read.content.view())) {
        reading.what = sentinel_reading::state::recorded;
        reading.record = std::move(*record);
        reading.info = read.info;
      } else {
        reading.what = sentinel_reading::state::malformed;
        reading.summary = "not a JSON object with a SemVer \"version\" string";
      }
      break;
    case read_status::missing:
      reading.what = sentinel_reading::state::missing;
      break;
    case read_status::too_large:
      reading.problem = "sentinel " + path.string() +
                        " is larger than 64 KiB, so the version it records cannot be read" + left +
                        " (vyr version-remind VERSION replaces it)";
      reading.summary = "larger than " + std::to_string(sentinel_size_limit) + " bytes";
      break;
    case read_status::not_regular:
      reading.problem = "sentinel " + refusal_of(path, read.info.st_mode) + left;
      reading.summary = file_kind_name(read.info.st_mode);
      break;
    case read_status::failed:
      reading.problem =
          "cannot read sentinel " + path.string() + ": " + std::strerror(read.error) + left;
      reading.summary = std::strerror(read.error);
      break;
  }
  return reading;
}

void write_sentinel(const std::filesystem::path& path, std::string_view version,
                    flush_policy policy) {
  replace_file_atomically(path, format_sentinel(version, new_write_id()), policy);
}

}  // namespace vyr
