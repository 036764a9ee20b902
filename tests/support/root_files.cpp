/*
 * Puts the sentinel and changelog fixtures into a sandbox root and reads text back in forms that
 * checks can compare. Writers go through write_file. Readers go through read_text_file, which
 * drops anything that is not UTF-8, and a sentinel's text can then be handed to recorded_version.
 * When a read gives nothing, text_file_problem examines the path again to find a reason.
 */
#include "root_files.hpp"

#include <fcntl.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "fd_io.hpp"
#include "file_io.hpp"
#include "standard_fixtures.hpp"
#include "text_view.hpp"

namespace vc {

void write_sentinel(const std::filesystem::path& root, std::string_view version) {
  write_file(sentinel_path(root), sentinel_text(version));
}

void write_raw_sentinel(const std::filesystem::path& root, std::string_view content) {
  write_file(sentinel_path(root), content);
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  std::optional<std::string> content = read_file(path);
  if (!content || !is_valid_utf8(*content)) return std::nullopt;
  return content;
}

std::optional<std::string> text_file_problem(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The error_code overload reports failure without throwing and follows links. A missing path may
  // set error as well as not_found, so the type is tested first; otherwise it would read as
  // "cannot be read".
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) return "does not exist";
  if (error) return "cannot be read (" + error.message() + ")";
  // Must come before the open below, because opening a named pipe for reading blocks until a
  // writer appears.
  if (status.type() != fs::file_type::regular) {
    const char* kind = status.type() == fs::file_type::directory ? "a directory"
                       : status.type() == fs::file_type::fifo    ? "a named pipe"
                       : status.type() == fs::file_type::socket  ? "a socket"
                                                                 : "a device";
    return "is not a regular file (" + std::string(kind) + ")";
  }
  // Opened here, not through read_file, to learn why it cannot be.
  if (const unique_fd opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); opened.get() < 0) {
    return "cannot be read (" + std::generic_category().message(errno) + ")";
  }
  const std::optional<std::string> content = read_file(path);
  // Reached when the open succeeded but the read did not; no error text is at hand here.
  if (!content) return "cannot be read";
  if (!is_valid_utf8(*content)) return "is not valid UTF-8 text";
  return std::nullopt;
}

std::optional<std::string> read_sentinel(const std::filesystem::path& root) {
  return read_text_file(sentinel_path(root));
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
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // ends as absent. {"version":7} parses but fails the string test.
  const auto document = nlohmann::json::parse(*sentinel, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return std::nullopt;
  const auto version = document.find("version");
  if (version == document.end() || !version->is_string()) return std::nullopt;
  return version->get<std::string>();
}

}  // namespace vc
