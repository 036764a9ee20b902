#include "notice_commit.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <optional>

#include "atomic_file.hpp"
#include "perch.hpp"
#include "spool.hpp"
#include "sqlite.hpp"

namespace vyr {
namespace {

std::string notice_name(const sentinel_record& carrier) {
  return "version-change notice " + carrier.pending->from_version + " -> " + carrier.version +
         " for perch " + carrier.pending->perch;
}

// Whether the sentinel in place is the one with `identity`.
bool sentinel_is(const std::filesystem::path& sentinel, const sentinel_identity& identity) {
  const sentinel_reading in_place = interpret_sentinel_read(sentinel, read_sentinel_file(sentinel));
  return in_place.what == sentinel_reading::state::recorded &&
         in_place.record.identity() == identity;
}

// Delivers the pending notice of `carrier` with `block` as its text, over the sentinel
// `expected`: first writing `carrier` in its place when `write_first`, then committing the notice
// unless its spool holds its key already, then clearing it from the sentinel.
notice_delivery deliver(const std::filesystem::path& home, const sentinel_record& expected,
                        const sentinel_record& carrier, bool write_first,
                        std::string_view block) noexcept {
  notice_delivery delivery;
  // Whether the sentinel records the notice as pending: what a failure leaves to a later run.
  bool recorded_pending = expected.pending.has_value();
  try {
    const std::string name = notice_name(carrier);
    const auto stopped = [&](const std::string& why) {
      delivery.what =
          recorded_pending ? notice_delivery::result::pending : notice_delivery::result::not_begun;
      delivery.diagnostics.push_back(
          name + (recorded_pending ? " kept pending: " + why + "; the next stop tries again"
                                   : " not written, sentinel left as it was: " + why));
    };
    try {
      const std::filesystem::path sentinel = sentinel_path(home);
      spool_connection spool(spool_of_perch(home, carrier.pending->perch));
      {
        sqlite_write_transaction transaction(spool.connection());
        if (!sentinel_is(sentinel, expected.identity())) {
          delivery.what = notice_delivery::result::withdrawn;
          delivery.diagnostics.push_back(
              name +
              " not written: another run changed the sentinel while this one held its lock (was "
              "the lock file removed or replaced?)");
          return delivery;
        }
        // Staged before the sentinel changes, so that a spool that refuses the notice leaves
        // the sentinel as it was; committed only once the sentinel names it, durably.
        if (!spool.holds_notice(carrier.pending->key)) {
          spool.add_notice(carrier.pending->key, block);
        }
        if (write_first) {
          try {
            write_sentinel(sentinel, carrier, flush_policy::flush);
          } catch (const replaced_but_not_flushed& error) {
            // In place, but perhaps not after a power loss: no notice may outlive it.
            recorded_pending = true;
            stopped(error.what());
            return delivery;
          }
          recorded_pending = true;
        }
        spool_connection::commit(transaction);
      }
      delivery.what = notice_delivery::result::delivered;
      try {
        sqlite_write_transaction transaction(spool.connection());
        // No flush needed: should this be lost, the next run finds the key and clears it again.
        if (sentinel_is(sentinel, carrier.identity())) {
          write_sentinel(sentinel, {carrier.version, carrier.write_id, std::nullopt},
                         flush_policy::no_flush);
        }
        transaction.commit();
      } catch (const std::exception& error) {
        delivery.diagnostics.push_back(name + " delivered, but the sentinel still records it: " +
                                       error.what() + "; a later run clears it");
      }
    } catch (const commit_unconfirmed& error) {
      // The commit may have happened all the same: the next run looks for its key.
      stopped(std::string("its commit reported: ") + error.what());
    } catch (const std::exception& error) {
      stopped(error.what());
    }
  } catch (...) {
    // Out of memory for a diagnostic: what the sentinel records still tells the next run.
  }
  return delivery;
}

}  // namespace

notice_delivery emit_notice(const std::filesystem::path& home, const sentinel_record& seen,
                            const sentinel_record& next, std::string_view block) noexcept {
  return deliver(home, seen, next, true, block);
}

notice_delivery complete_pending_notice(const std::filesystem::path& home,
                                        const sentinel_record& sentinel, const std::string& perch,
                                        std::string_view block) noexcept {
  if (perch == sentinel.pending->perch) return deliver(home, sentinel, sentinel, false, block);
  try {
    // The notice goes elsewhere: the sentinel says where before the notice exists, so that a
    // later run looks for its key in the spool that may hold it.
    sentinel_record moved = sentinel;
    moved.write_id = new_write_id();
    moved.pending->perch = perch;
    return deliver(home, sentinel, moved, true, block);
  } catch (const std::exception& error) {
    notice_delivery delivery{notice_delivery::result::pending, {}};
    try {
      delivery.diagnostics.push_back(notice_name(sentinel) + " kept pending: " + error.what() +
                                     "; the next stop tries again");
    } catch (...) {
    }
    return delivery;
  }
}

bool perch_is_gone(const std::filesystem::path& home, const std::string& name) {
  struct stat info;
  if (::stat((vyrery_path(home) / name).c_str(), &info) != 0) {
    return errno == ENOENT || errno == ENOTDIR;
  }
  return !S_ISDIR(info.st_mode);
}

}  // namespace vyr
