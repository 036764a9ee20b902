#include "sentinel.hpp"

#include <climits>
#include <cstring>
#include <nlohmann/json.hpp>

#include "failure.hpp"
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

namespace {

// A "pending" member as vyr writes it, or absent for anything else.
std::optional<pending_notice> parse_pending(const nlohmann::json& member) {
  if (!member.is_object()) return std::nullopt;
  const auto key = member.find("key");
  const auto from = member.find("from");
  const auto perch = member.find("perch");
  if (key == member.end() || !key->is_string() || key->get_ref<const std::string&>().empty() ||
      from == member.end() || !from->is_string() ||
      !is_semver(from->get_ref<const std::string&>()) || perch == member.end() ||
      !perch->is_string()) {
    return std::nullopt;
  }
  std::optional<std::string> name = decode_perch_name(perch->get_ref<const std::string&>());
  // Only a name of a directory inside vyrery: never a path that leads anywhere else.
  if (!name || name->empty() || name->find('/') != std::string::npos || *name == "." ||
      *name == "..") {
    return std::nullopt;
  }
  return pending_notice{key->get<std::string>(), from->get<std::string>(), std::move(*name)};
}

// A JSON string. Escaped like any, so even a version that is not SemVer stays valid JSON.
std::string json_string(std::string_view value) {
  return nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::optional<sentinel_record> parse_sentinel_record(std::string_view content) {
  const nlohmann::json document = parse_json_document(content);
  if (!document.is_object()) return std::nullopt;
  const auto version = document.find("version");
  if (version == document.end() || !version->is_string()) return std::nullopt;
  sentinel_record record{version->get<std::string>(), {}, {}};
  if (!is_semver(record.version)) return std::nullopt;
  if (const auto write_id = document.find("write_id");
      write_id != document.end() && write_id->is_string() &&
      is_random_id(write_id->get_ref<const std::string&>())) {
    record.write_id = write_id->get<std::string>();
  }
  if (const auto pending = document.find("pending"); pending != document.end()) {
    record.pending = parse_pending(*pending);
  }
  return record;
}

std::optional<std::string> parse_sentinel(std::string_view content) {
  std::optional<sentinel_record> record = parse_sentinel_record(content);
  if (!record) return std::nullopt;
  return std::move(record->version);
}

std::string format_sentinel(const sentinel_record& record) {
  std::string text = R"({"version":)" + json_string(record.version);
  if (record.write_id) text += R"(,"write_id":)" + json_string(*record.write_id);
  if (const std::optional<pending_notice>& pending = record.pending) {
    text += R"(,"pending":{"key":)" + json_string(pending->key) + R"(,"from":)" +
            json_string(pending->from_version) + R"(,"perch":)" +
            json_string(encode_perch_name(pending->perch)) + '}';
  }
  return text + '}';
}

std::string version_transition_key(std::string_view new_version, std::string_view write_id) {
  std::string key;
  key.append("-> ").append(new_version).append(" # ").append(write_id);
  return key;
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

// Whether every sentinel recording `version` stays within sentinel_size_limit: with a write id
// and a pending notice, whose key names the version again and whose "from" version passes this
// same check, for any perch.
bool sentinel_can_record(std::string_view version) {
  // The largest sentinel is one with a pending notice: the version three times (its own, in the
  // key, and as another's "from"), a write id twice (its own and in the key) and the longest
  // perch name (a directory name of NAME_MAX bytes, each encoded as at most three characters that
  // JSON leaves as they are). Counted, not formatted: every hook run asks this.
  constexpr std::size_t most_besides_versions =
      std::string_view(
          R"({"version":"","write_id":"","pending":{"key":"-> "" # ","from":"","perch":""}})")
          .size() +
      2 * write_id_length + 3 * NAME_MAX;
  const std::size_t escaped_version = json_string(version).size() - 2;
  return 3 * escaped_version + most_besides_versions <= sentinel_size_limit;
}

// `version` with the leading zeros of its numbers taken away, those of the core and of the
// pre-release's numeric identifiers; the build metadata, where they are allowed, stays as it is.
std::string without_leading_zeros(std::string_view version) {
  std::string text;
  bool in_core = true;
  bool at_identifier_start = true;
  for (std::size_t i = 0; i < version.size(); ++i) {
    if (version[i] == '+') return text.append(version.substr(i));
    if (at_identifier_start) {
      std::size_t end = i;
      while (end < version.size() && version[end] >= '0' && version[end] <= '9') ++end;
      const bool numeric = end > i && (end == version.size() || version[end] == '.' ||
                                       version[end] == '+' || (in_core && version[end] == '-'));
      // A number of zeros alone keeps its last.
      while (numeric && i + 1 < end && version[i] == '0') ++i;
    }
    const char c = version[i];
    at_identifier_start = c == '.' || (in_core && c == '-');
    if (c == '-') in_core = false;
    text += c;
  }
  return text;
}

}  // namespace

std::optional<std::string> version_problem(std::string_view version) {
  if (!is_semver(version)) {
    std::string text = "version '" + std::string(version) + "' is not valid SemVer";
    if ((version.starts_with('v') || version.starts_with('V')) && is_semver(version.substr(1))) {
      return text + "; write it without the leading '" + version.front() +
             "': " + std::string(version.substr(1));
    }
    if (const std::string plain = without_leading_zeros(version); is_semver(plain)) {
      return text + "; write its numbers without leading zeros: " + plain;
    }
    return text + " (MAJOR.MINOR.PATCH, such as 1.10.9)";
  }
  if (sentinel_can_record(version)) return std::nullopt;
  return "version is " + std::to_string(version.size()) +
         " bytes long, too long for the 64 KiB a sentinel may hold";
}

bounded_read read_sentinel_file(const std::filesystem::path& path) {
  return read_regular_file(path, sentinel_size_limit);
}

sentinel_reading interpret_sentinel_read(const std::filesystem::path& path, bounded_read read) {
  sentinel_reading reading;
  // version-remind renames a new sentinel over whatever is there but a directory: the way out.
  constexpr const char* left =
      "; left as it is, no notice (vyr version-remind VERSION replaces it)";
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
                        " is larger than 64 KiB, so the version it records cannot be read" + left;
      reading.summary = "larger than " + std::to_string(sentinel_size_limit) + " bytes";
      break;
    case read_status::not_regular:
      reading.problem = "sentinel " + refusal_of(path, read.info.st_mode) +
                        (S_ISDIR(read.info.st_mode) ? "; left as it is, no notice (remove it; vyr "
                                                      "version-remind VERSION then writes one)"
                                                    : left);
      reading.summary = file_kind_name(read.info.st_mode);
      break;
    case read_status::failed:
      reading.problem =
          "cannot read sentinel " + path.string() + ": " + system_reason(read.error) + left;
      reading.summary = system_reason(read.error);
      break;
  }
  return reading;
}

sentinel_reading read_home_sentinel(const std::filesystem::path& home) {
  const std::filesystem::path sentinel = sentinel_path(home);
  return interpret_sentinel_read(sentinel, read_sentinel_file(sentinel));
}

std::optional<std::string> write_sentinel(const std::filesystem::path& path,
                                          const sentinel_record& record, flush_policy policy) {
  return replace_file_atomically(path, format_sentinel(record), policy);
}

}  // namespace vyr
