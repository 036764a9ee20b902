/*
 * Lists the directories under the vyrery directory and picks the one that belongs to a session.
 * list_perches opens each entry relative to the open vyrery descriptor, then read_session and
 * read_ready fill one perch_listing through that entry's own descriptor. An unusable info.json
 * goes into the perch's problem and the listing goes on, while a vyrery that exists but cannot be
 * opened or listed ends the whole call with an error. find_perch searches the finished listing, so
 * it reads every perch even when the first one matches.
 */
#include "perch.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "failure.hpp"
#include "file_read.hpp"
#include "home_file.hpp"
#include "json_document.hpp"
#include "unique_fd.hpp"

namespace vyr {
namespace {

// Closes the directory stream, and with it the descriptor it was opened on.
struct directory_closer {
  // unique_ptr calls its deleter only for a non-null pointer, so the null stream from open_vyrery
  // never reaches closedir.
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
    // The entry belongs to the stream and the next readdir may overwrite it, so emplace_back has
    // to copy the name.
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
}

// The "session_id" string of the perch's info.json, or why there is none to use.
void read_session(int perch_fd, perch_listing& perch) {
  const bounded_read info = read_regular_file_at(perch_fd, "info.json", perch_info_size_limit);
  switch (info.status) {
    case read_status::ok:
      break;
    case read_status::missing:
      perch.problem = "no info.json";
      return;
    case read_status::too_large:
      perch.problem = "info.json is larger than 64 KiB";
      return;
    case read_status::not_regular:
      perch.problem = refusal_of("info.json", info.info.st_mode);
      return;
    case read_status::failed:
      perch.problem = std::string("cannot read info.json: ") + system_reason(info.error);
      return;
  }
  const nlohmann::json descriptor = parse_json_document(info.content.view());
  if (descriptor.is_discarded()) {
    perch.problem = "info.json is not JSON";
    return;
  }
  if (!descriptor.is_object()) {
    perch.problem = "info.json is not a JSON object";
    return;
  }
  const auto session = descriptor.find("session_id");
  if (session == descriptor.end()) {
    perch.problem = "info.json has no session_id";
  } else if (!session->is_string()) {
    perch.problem = "the session_id in info.json is not a string";
  } else {
    // An empty string is stored as well; the field stays unset only on the paths that set a
    // problem.
    perch.session_id = session->get<std::string>();
  }
}

// Whether the ready marker is there: a regular file, looked at without following a link.
void read_ready(int perch_fd, perch_listing& perch) {
  struct stat ready;
  // A missing marker leaves ready false and adds no problem, since absence just means the perch is
  // not ready.
  if (::fstatat(perch_fd, "ready", &ready, AT_SYMLINK_NOFOLLOW) != 0) return;
  perch.ready = S_ISREG(ready.st_mode);
  // The first problem is kept: with no info.json and a directory called "ready", the listing
  // reports only "no info.json".
  if (!perch.ready && !perch.problem) perch.problem = refusal_of("ready", ready.st_mode);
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

std::filesystem::path vyrery_path(const std::filesystem::path& qmx_home) {
  return qmx_home / "vyrery";
}

std::filesystem::path spool_path(const std::filesystem::path& perch) {
  return perch / "spool.db";
}

std::filesystem::path spool_of_perch(const std::filesystem::path& qmx_home,
                                     std::string_view perch_name) {
  return spool_path(vyrery_path(qmx_home) / perch_name);
}

std::optional<std::filesystem::path> find_perch(const std::filesystem::path& vyrery,
                                                std::string_view session_id) {
  const std::vector<perch_listing> perches = list_perches(vyrery);
  // The result points into `perches`, so the listing must stay alive in a named variable until the
  // path is built.
  const perch_listing* perch = perch_of_session(perches, session_id);
  if (perch == nullptr) return std::nullopt;
  return vyrery / perch->name;
}

std::vector<perch_listing> list_perches(const std::filesystem::path& vyrery) {
  const directory_stream directory = open_vyrery(vyrery);
  if (!directory) return {};
  // The descriptor still belongs to the stream: it must not be closed here, and `directory` has to
  // outlive the openat calls below.
  const int fd = ::dirfd(directory.get());
  std::vector<std::string> names = entry_names(directory.get(), vyrery);
  // readdir returns names in no particular order; sorting makes the choice between several perches
  // of one session the same on every run.
  std::sort(names.begin(), names.end());

  std::vector<perch_listing> perches;
  for (std::string& name : names) {
    perch_listing perch{std::move(name), std::nullopt, false, std::nullopt};
    // O_DIRECTORY makes openat itself refuse a plain file, so the type check and the open are one
    // step.
    const unique_fd perch_fd(
        ::openat(fd, perch.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    if (!perch_fd) {
      if (errno == ENOTDIR || errno == ENOENT) continue;  // not a directory, or gone
      perch.problem = std::string("cannot open: ") + system_reason(errno);
    } else {
      read_session(perch_fd.get(), perch);
      read_ready(perch_fd.get(), perch);
    }
    perches.push_back(std::move(perch));
  }
  return perches;
}

const perch_listing* perch_of_session(const std::vector<perch_listing>& perches,
                                      std::string_view session_id) {
  for (const perch_listing& perch : perches) {
    // An unset session_id equals no string, not even an empty one, so a perch whose info.json was
    // unusable cannot match.
    if (perch.ready && perch.session_id == session_id) return &perch;
  }
  return nullptr;
}

}  // namespace vyr
