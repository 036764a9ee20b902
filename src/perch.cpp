#include "perch.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "file_read.hpp"
#include "json_document.hpp"
#include "system_failure.hpp"
#include "unique_fd.hpp"

namespace vyr {
namespace {

// Closes the directory stream, and with it the descriptor it was opened on.
struct directory_closer {
  void operator()(DIR* directory) const noexcept { ::closedir(directory); }
};
using directory_stream = std::unique_ptr<DIR, directory_closer>;

std::vector<std::string> entry_names(DIR* directory, const std::filesystem::path& path) {
  std::vector<std::string> names;
  while (true) {
    errno = 0;  // readdir tells end of listing from failure only through errno
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) {
      if (errno != 0) throw_errno("list perch directory " + path.string());
      return names;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
}

// The "session_id" string of the perch's info.json, absent when there is none to read.
std::optional<std::string> session_of(int perch_fd) {
  const bounded_read info = read_regular_file_at(perch_fd, "info.json", perch_info_size_limit);
  if (info.status != read_status::ok) return std::nullopt;
  const nlohmann::json descriptor = parse_json_document(info.content);
  if (!descriptor.is_object()) return std::nullopt;
  const auto session = descriptor.find("session_id");
  if (session == descriptor.end() || !session->is_string()) return std::nullopt;
  return session->get<std::string>();
}

bool info_names_session(int perch_fd, std::string_view session_id) {
  return session_of(perch_fd) == session_id;
}

unique_fd open_perch(int vyrery_fd, const std::string& name) {
  return unique_fd(
      ::openat(vyrery_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
}

bool has_ready_marker(int perch_fd) {
  struct stat ready;
  return ::fstatat(perch_fd, "ready", &ready, 0) == 0;
}

bool is_perch_of(int vyrery_fd, const std::string& name, std::string_view session_id) {
  const unique_fd perch_fd = open_perch(vyrery_fd, name);
  if (!perch_fd) return false;  // not a directory, or gone
  return has_ready_marker(perch_fd.get()) && info_names_session(perch_fd.get(), session_id);
}

// Opens `vyrery` as a directory stream; a null stream when it does not exist.
directory_stream open_vyrery(const std::filesystem::path& vyrery) {
  unique_fd vyrery_fd(::open(vyrery.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
  if (!vyrery_fd) {
    if (errno == ENOENT) return nullptr;
    throw_errno("open perch directory " + vyrery.string());
  }
  directory_stream directory(::fdopendir(vyrery_fd.get()));
  if (!directory) throw_errno("list perch directory " + vyrery.string());
  vyrery_fd.release();  // the stream owns the descriptor now
  return directory;
}

}  // namespace

std::optional<std::filesystem::path> find_perch(const std::filesystem::path& vyrery,
                                                std::string_view session_id) {
  const directory_stream directory = open_vyrery(vyrery);
  if (!directory) return std::nullopt;
  const int fd = ::dirfd(directory.get());
  std::vector<std::string> names = entry_names(directory.get(), vyrery);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (is_perch_of(fd, name, session_id)) return vyrery / name;
  }
  return std::nullopt;
}

std::vector<perch_listing> list_perches(const std::filesystem::path& vyrery) {
  const directory_stream directory = open_vyrery(vyrery);
  if (!directory) return {};
  const int fd = ::dirfd(directory.get());
  std::vector<std::string> names = entry_names(directory.get(), vyrery);
  std::sort(names.begin(), names.end());

  std::vector<perch_listing> perches;
  for (std::string& name : names) {
    const unique_fd perch_fd = open_perch(fd, name);
    if (!perch_fd) continue;  // not a directory, or gone
    const bool is_ready = has_ready_marker(perch_fd.get());
    perches.push_back({std::move(name), session_of(perch_fd.get()), is_ready});
  }
  return perches;
}

}  // namespace vyr
