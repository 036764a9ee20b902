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

bool info_names_session(int perch_fd, std::string_view session_id) {
  const bounded_read info = read_regular_file_at(perch_fd, "info.json", perch_info_size_limit);
  if (info.status != read_status::ok) return false;
  const nlohmann::json descriptor = parse_json_document(info.content);
  if (!descriptor.is_object()) return false;
  const auto session = descriptor.find("session_id");
  return session != descriptor.end() && session->is_string() &&
         session->get_ref<const std::string&>() == session_id;
}

bool is_perch_of(int vyrery_fd, const std::string& name, std::string_view session_id) {
  const unique_fd perch_fd(
      ::openat(vyrery_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
  if (!perch_fd) return false;  // not a directory, or gone
  struct stat ready;
  if (::fstatat(perch_fd.get(), "ready", &ready, 0) != 0) return false;
  return info_names_session(perch_fd.get(), session_id);
}

}  // namespace

std::optional<std::filesystem::path> find_perch(const std::filesystem::path& vyrery,
                                                std::string_view session_id) {
  unique_fd vyrery_fd(::open(vyrery.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
  if (!vyrery_fd) {
    if (errno == ENOENT) return std::nullopt;
    throw_errno("open perch directory " + vyrery.string());
  }
  // The stream takes the descriptor over, so keep a plain copy for openat.
  const int fd = vyrery_fd.get();
  const directory_stream directory(::fdopendir(fd));
  if (!directory) throw_errno("list perch directory " + vyrery.string());
  vyrery_fd.release();

  std::vector<std::string> names = entry_names(directory.get(), vyrery);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (is_perch_of(fd, name, session_id)) return vyrery / name;
  }
  return std::nullopt;
}

}  // namespace vyr
