#include "notice_commit.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>

#include "atomic_file.hpp"
#include "file_read.hpp"
#include "qmx_home.hpp"
#include "random_id.hpp"
#include "system_failure.hpp"

namespace vyr {
namespace {

std::string prepared_name_prefix(const std::filesystem::path& sentinel) {
  return "." + sentinel.filename().string() + ".vyr-prepared-";
}

// The write id in the name of a prepared sentinel; absent for any other name.
std::optional<std::string> prepared_write_id(std::string_view name,
                                             const std::filesystem::path& sentinel) {
  const std::string prefix = prepared_name_prefix(sentinel);
  if (!name.starts_with(prefix) || !is_random_id(name.substr(prefix.size()))) return std::nullopt;
  return std::string(name.substr(prefix.size()));
}

struct directory_closer {
  void operator()(DIR* directory) const noexcept { ::closedir(directory); }
};

// The names of this user's regular files in `home` that are prepared sentinels, by name.
std::vector<std::pair<std::filesystem::path, std::string>> prepared_files(
    const std::filesystem::path& home) {
  const std::filesystem::path sentinel = sentinel_path(home);
  std::vector<std::pair<std::filesystem::path, std::string>> found;
  const std::unique_ptr<DIR, directory_closer> listing(::opendir(home.c_str()));
  if (!listing) {
    if (errno == ENOENT) return found;
    throw_errno("list " + home.string());
  }
  const int directory_fd = ::dirfd(listing.get());
  while (const dirent* entry = ::readdir(listing.get())) {
    std::optional<std::string> write_id = prepared_write_id(entry->d_name, sentinel);
    if (!write_id) continue;
    struct stat info;
    if (::fstatat(directory_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    found.emplace_back(home / entry->d_name, std::move(*write_id));
  }
  std::sort(found.begin(), found.end());
  return found;
}

// What becomes of the prepared sentinel at `path`.
prepared_sentinel assess(const std::filesystem::path& home, std::filesystem::path path,
                         std::string write_id, spool_access access) {
  prepared_sentinel prepared{std::move(path), std::move(write_id), {}, {}, {}, {}};
  const bounded_read read = read_sentinel_file(prepared.path);
  if (read.status == read_status::ok) prepared.record = parse_sentinel_record(read.content);
  // A run is killed while writing it before its notice exists, so a torn one is discarded.
  if (prepared.record && prepared.record->write_id == prepared.write_id) {
    prepared.perch = decode_perch_name(prepared.record->notice_perch);
  }
  if (!prepared.perch || prepared.perch->empty() ||
      prepared.perch->find('/') != std::string::npos || *prepared.perch == "." ||
      *prepared.perch == "..") {
    prepared.perch.reset();
    prepared.what = prepared_sentinel::fate::discard;
    return prepared;
  }
  const std::filesystem::path spool = vyrery_path(home) / *prepared.perch / "spool.db";
  try {
    const bool noticed =
        transition_noticed(spool,
                           version_transition_key(prepared.record->version, prepared.write_id,
                                                  prepared.record->notice_perch),
                           access);
    prepared.what =
        noticed ? prepared_sentinel::fate::roll_forward : prepared_sentinel::fate::discard;
  } catch (const std::exception& error) {
    prepared.what = prepared_sentinel::fate::undecided;
    prepared.problem = error.what();
  }
  return prepared;
}

std::string notice_name(std::string_view old_version, std::string_view new_version) {
  return "version-change notice " + std::string(old_version) + " -> " + std::string(new_version);
}

}  // namespace

std::string version_transition_key(std::string_view new_version, std::string_view write_id,
                                   std::string_view encoded_perch) {
  std::string key;
  key.append("-> ").append(new_version).append(" # ").append(write_id);
  return key.append(" in ").append(encoded_perch);
}

std::filesystem::path prepared_sentinel_path(const std::filesystem::path& sentinel,
                                             std::string_view write_id) {
  return sentinel.parent_path() / (prepared_name_prefix(sentinel) + std::string(write_id));
}

std::vector<prepared_sentinel> find_prepared_sentinels(const std::filesystem::path& home,
                                                       spool_access access) {
  std::vector<prepared_sentinel> found;
  for (auto& [path, write_id] : prepared_files(home)) {
    found.push_back(assess(home, std::move(path), std::move(write_id), access));
  }
  return found;
}

leftovers_settled settle_leftovers(const std::filesystem::path& home) noexcept {
  leftovers_settled settled;
  try {
    const std::filesystem::path sentinel = sentinel_path(home);
    // Every sentinel writer holds the lock, so temporary files found now are left by killed runs.
    remove_temporary_files(sentinel);
    for (const prepared_sentinel& prepared :
         find_prepared_sentinels(home, spool_access::read_write)) {
      switch (prepared.what) {
        case prepared_sentinel::fate::discard:
          ::unlink(prepared.path.c_str());
          break;
        case prepared_sentinel::fate::roll_forward:
          // No flush needed: should the rename be lost, the prepared sentinel is still there.
          if (::rename(prepared.path.c_str(), sentinel.c_str()) != 0) {
            settled.blocked = true;
            settled.diagnostics.push_back(
                "version-change notice of " + prepared.record->version +
                " was delivered to perch " + *prepared.perch +
                ", but the sentinel could not be updated: cannot rename " + prepared.path.string() +
                " to " + sentinel.string() + ": " + std::strerror(errno) + "; nothing done");
          }
          break;
        case prepared_sentinel::fate::undecided:
          settled.blocked = true;
          settled.diagnostics.push_back("prepared sentinel " + prepared.path.string() +
                                        " kept: cannot tell whether its notice reached perch " +
                                        *prepared.perch + ": " + prepared.problem +
                                        "; nothing done");
          break;
      }
    }
  } catch (const std::exception& error) {
    settled.blocked = true;
    try {
      settled.diagnostics.push_back(std::string(error.what()) + "; nothing done");
    } catch (...) {
    }
  }
  return settled;
}

void discard_prepared_sentinels(const std::filesystem::path& home) noexcept {
  try {
    for (const auto& [path, write_id] : prepared_files(home)) ::unlink(path.c_str());
  } catch (...) {
    // What cannot be listed now is settled by a later hook run.
  }
}

notice_delivery deliver_version_change_notice(const std::filesystem::path& home,
                                              const std::filesystem::path& perch,
                                              std::string_view old_version,
                                              std::string_view new_version,
                                              std::string_view block) noexcept {
  notice_delivery delivery;
  try {
    const std::filesystem::path sentinel = sentinel_path(home);
    const std::string write_id = new_write_id();
    const std::string encoded_perch = encode_perch_name(perch.filename().string());
    const std::filesystem::path prepared = prepared_sentinel_path(sentinel, write_id);
    try {
      write_new_file_durably(prepared, format_sentinel(new_version, write_id, encoded_perch));
    } catch (const std::exception& error) {
      delivery.diagnostics.push_back(notice_name(old_version, new_version) +
                                     " not written, sentinel left as it was: " + error.what());
      return delivery;
    }
    try {
      emit_version_change_notice(
          perch / "spool.db", version_transition_key(new_version, write_id, encoded_perch), block);
    } catch (const std::exception& error) {
      // Should the removal be lost, the next run discards it: its notice is not in the spool.
      ::unlink(prepared.c_str());
      delivery.diagnostics.push_back(notice_name(old_version, new_version) +
                                     " not written, sentinel left as it was: " + error.what());
      return delivery;
    }
    // No flush needed: should the rename be lost, the next run rolls the prepared sentinel forward.
    if (::rename(prepared.c_str(), sentinel.c_str()) != 0) {
      const int error = errno;
      delivery.what = notice_delivery::result::sentinel_behind;
      delivery.diagnostics.push_back(notice_name(old_version, new_version) +
                                     " delivered to perch " + perch.filename().string() +
                                     ", but the sentinel could not be updated: cannot rename " +
                                     prepared.string() + " to " + sentinel.string() + ": " +
                                     std::strerror(error) + "; a later run completes it");
      return delivery;
    }
    delivery.what = notice_delivery::result::published;
  } catch (const std::exception& error) {
    try {
      delivery.diagnostics.push_back(notice_name(old_version, new_version) + ": " + error.what());
    } catch (...) {
    }
  }
  return delivery;
}

}  // namespace vyr
