#include "notice_commit.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "atomic_file.hpp"
#include "file_read.hpp"
#include "home_file.hpp"
#include "perch.hpp"

namespace vyr {
namespace {

std::string notice_name(std::string_view old_version, std::string_view new_version) {
  return "version-change notice " + std::string(old_version) + " -> " + std::string(new_version);
}

// Why a committed notice's sentinel is not in place yet: the prepared sentinel could not be
// renamed over it.
std::string sentinel_not_updated(const sentinel_record& prepared, const std::string& perch,
                                 const std::filesystem::path& from, const std::filesystem::path& to,
                                 int error) {
  return notice_name(prepared.replaces ? prepared.replaces->version : "?", prepared.version) +
         " delivered to perch " + perch +
         ", but the sentinel could not be updated: cannot rename " + from.string() + " to " +
         to.string() + ": " + std::strerror(error) + "; a later run completes it";
}

// The perch a prepared sentinel names, when it names one a notice can have gone to.
std::optional<std::string> named_perch(const sentinel_record& record) {
  std::optional<std::string> perch = decode_perch_name(record.notice_perch);
  if (!perch || perch->empty() || perch->find('/') != std::string::npos || *perch == "." ||
      *perch == "..") {
    return std::nullopt;
  }
  return perch;
}

// What the prepared sentinel is, up to its spool: read, parsed, and held against the sentinel in
// place. Absent when there is none. `why` is empty when the spool decides.
std::optional<prepared_sentinel> examine(const std::filesystem::path& home) {
  const std::filesystem::path sentinel = sentinel_path(home);
  prepared_sentinel prepared;
  prepared.path = prepared_sentinel_path(sentinel);
  using state = prepared_sentinel::state;
  const bounded_read read = read_sentinel_file(prepared.path);
  switch (read.status) {
    case read_status::missing:
      return std::nullopt;
    case read_status::not_regular:
      prepared.what = state::unknown;
      prepared.why = refusal_of(prepared.path, read.info.st_mode);
      return prepared;
    case read_status::failed:
      prepared.what = state::unknown;
      prepared.why = "cannot read " + prepared.path.string() + ": " + std::strerror(read.error);
      return prepared;
    case read_status::too_large:
    case read_status::ok:
      break;
  }
  // It is flushed before its notice's transaction begins: a torn one has no notice.
  if (read.status == read_status::ok) prepared.record = parse_sentinel_record(read.content.view());
  if (!prepared.record || prepared.record->write_id.empty() || !prepared.record->replaces) {
    prepared.record.reset();
    prepared.what = state::torn;
    prepared.why = "torn";
    return prepared;
  }
  prepared.perch = named_perch(*prepared.record);
  if (!prepared.perch) {
    prepared.why = "names no perch";
    return prepared;
  }
  const sentinel_reading in_place = interpret_sentinel_read(sentinel, read_sentinel_file(sentinel));
  if (in_place.what == sentinel_reading::state::unreadable) {
    prepared.what = state::unknown;
    prepared.why = in_place.problem;
    return prepared;
  }
  if (in_place.what != sentinel_reading::state::recorded ||
      in_place.record.identity() != *prepared.record->replaces) {
    // Restored from a backup, or left over a sentinel written since: it can only move the
    // sentinel backwards.
    prepared.what = state::stale;
    prepared.why = "stale: the sentinel it replaces is no longer in place";
    return prepared;
  }
  return prepared;
}

std::string key_of(const sentinel_record& record) {
  return version_transition_key(record.version, record.write_id, record.notice_perch);
}

// Settles what a prepared sentinel left to its spool is, with the spool's answer.
void judge_by_spool(prepared_sentinel& prepared, const std::filesystem::path& home, bool noticed) {
  if (noticed) {
    prepared.what = prepared_sentinel::state::committed;
    return;
  }
  prepared.what = prepared_sentinel::state::not_committed;
  // A spool the host removed with its perch after a killed run: whether the notice reached it is
  // gone with it, so the notice is given again rather than lost.
  prepared.why = ::access(spool_of_perch(home, *prepared.perch).c_str(), F_OK) == 0
                     ? "its notice is not in its spool"
                     : "its spool is gone";
}

// Whether the file at `path` is a sentinel with the write id `write_id`.
bool has_write_id(const std::filesystem::path& path, std::string_view write_id) {
  const bounded_read read = read_sentinel_file(path);
  if (read.status != read_status::ok) return false;
  const std::optional<sentinel_record> record = parse_sentinel_record(read.content.view());
  return record && record->write_id == write_id;
}

}  // namespace

std::string version_transition_key(std::string_view new_version, std::string_view write_id,
                                   std::string_view encoded_perch) {
  std::string key;
  key.append("-> ").append(new_version).append(" # ").append(write_id);
  return key.append(" in ").append(encoded_perch);
}

std::filesystem::path prepared_sentinel_path(const std::filesystem::path& sentinel) {
  return sentinel.parent_path() / ("." + sentinel.filename().string() + ".vyr-prepared");
}

std::optional<prepared_sentinel> assess_prepared_sentinel(const std::filesystem::path& home) {
  std::optional<prepared_sentinel> prepared = examine(home);
  if (!prepared || !prepared->why.empty()) return prepared;
  try {
    judge_by_spool(*prepared, home,
                   transition_noticed(spool_of_perch(home, *prepared->perch),
                                      key_of(*prepared->record), spool_access::read_only));
  } catch (const std::exception& error) {
    prepared->what = prepared_sentinel::state::unknown;
    prepared->why = error.what();
  }
  return prepared;
}

leftovers_settled settle_prepared_sentinel(const std::filesystem::path& home) noexcept {
  leftovers_settled settled;
  try {
    std::optional<prepared_sentinel> prepared = examine(home);
    if (!prepared) return settled;
    const std::filesystem::path sentinel = sentinel_path(home);
    // Carried out where its state is known: for one judged by its spool, while the spool's write
    // lock keeps a commit of its notice from landing in between.
    const auto carry_out = [&](const prepared_sentinel& p) {
      switch (p.what) {
        case prepared_sentinel::state::not_committed:
        case prepared_sentinel::state::stale:
        case prepared_sentinel::state::torn:
          ::unlink(p.path.c_str());
          return;
        case prepared_sentinel::state::committed:
          // No flush needed: should the rename be lost, the prepared sentinel is still there.
          if (::rename(p.path.c_str(), sentinel.c_str()) != 0) {
            const int error = errno;
            settled.blocked = true;
            settled.diagnostics.push_back(
                sentinel_not_updated(*p.record, *p.perch, p.path, sentinel, error));
          }
          return;
        case prepared_sentinel::state::unknown:
          settled.blocked = true;
          settled.diagnostics.push_back(
              "prepared sentinel " + p.path.string() + " kept: " +
              (p.perch ? "cannot tell whether its notice reached perch " + *p.perch + ": " : "") +
              p.why + "; nothing done");
          return;
      }
    };
    if (!prepared->why.empty()) {
      carry_out(*prepared);
      return settled;
    }
    bool carried_out = false;
    try {
      transition_noticed(spool_of_perch(home, *prepared->perch), key_of(*prepared->record),
                         spool_access::read_write, [&](bool noticed) {
                           judge_by_spool(*prepared, home, noticed);
                           carried_out = true;
                           carry_out(*prepared);
                         });
    } catch (const std::exception& error) {
      if (carried_out) throw;
      prepared->what = prepared_sentinel::state::unknown;
      prepared->why = error.what();
      carry_out(*prepared);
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

notice_delivery deliver_version_change_notice(const std::filesystem::path& home,
                                              const std::filesystem::path& perch,
                                              const sentinel_record& old,
                                              std::string_view new_version,
                                              std::string_view block) noexcept {
  notice_delivery delivery;
  const auto not_written = [&](const std::string& why) {
    delivery.what = notice_delivery::result::not_delivered;
    delivery.diagnostics.push_back(notice_name(old.version, new_version) +
                                   " not written, sentinel left as it was: " + why);
  };
  try {
    const std::filesystem::path sentinel = sentinel_path(home);
    const std::filesystem::path prepared = prepared_sentinel_path(sentinel);
    const sentinel_record next{std::string(new_version), new_write_id(),
                               encode_perch_name(perch.filename().string()), old.identity()};
    const std::string text = format_sentinel(next);
    if (text.size() > sentinel_size_limit) {
      not_written("the recorded version " + std::to_string(old.version.size()) +
                  " bytes long leaves no room for the new sentinel");
      return delivery;
    }
    try {
      write_new_file_durably(prepared, text);
    } catch (const std::exception& error) {
      not_written(error.what());
      return delivery;
    }
    // Asked holding the spool's write lock: no other run can have taken over the sentinel.
    const auto still_wanted = [&] {
      const sentinel_reading in_place =
          interpret_sentinel_read(sentinel, read_sentinel_file(sentinel));
      return has_write_id(prepared, next.write_id) &&
             in_place.what == sentinel_reading::state::recorded &&
             in_place.record.identity() == old.identity();
    };
    try {
      emit_version_change_notice(spool_path(perch), key_of(next), block, still_wanted);
    } catch (const notice_withdrawn&) {
      // Whatever is at the prepared path now may be the other run's: it settles it.
      not_written(
          "another run took the sentinel over while this one held its lock (was the lock file "
          "removed or replaced?)");
      return delivery;
    } catch (const commit_unconfirmed& error) {
      // The commit may have happened all the same: the spool tells.
      const leftovers_settled settled = settle_prepared_sentinel(home);
      if (has_write_id(sentinel, next.write_id)) {
        delivery.what = notice_delivery::result::published;
        delivery.diagnostics.push_back(notice_name(old.version, new_version) +
                                       " delivered to perch " + perch.filename().string() +
                                       " although its commit reported: " + error.what());
      } else {
        not_written(error.what());
      }
      for (const std::string& line : settled.diagnostics) delivery.diagnostics.push_back(line);
      return delivery;
    } catch (const std::exception& error) {
      // Nothing was committed. Should the removal be lost, the next run discards it: its notice
      // is not in the spool.
      if (has_write_id(prepared, next.write_id)) ::unlink(prepared.c_str());
      not_written(error.what());
      return delivery;
    }
    // No flush needed: should the rename be lost, the next run rolls the prepared sentinel forward.
    if (::rename(prepared.c_str(), sentinel.c_str()) != 0) {
      const int error = errno;
      delivery.what = notice_delivery::result::sentinel_behind;
      delivery.diagnostics.push_back(
          sentinel_not_updated(next, perch.filename().string(), prepared, sentinel, error));
      return delivery;
    }
    delivery.what = notice_delivery::result::published;
  } catch (const std::exception& error) {
    try {
      delivery.diagnostics.push_back(notice_name(old.version, new_version) + ": " + error.what());
    } catch (...) {
    }
  }
  return delivery;
}

}  // namespace vyr
