#include "notice_commit.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <optional>
#include <string>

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

// Whether the sentinel in place in `home` is the one with `identity`.
bool sentinel_is(const std::filesystem::path& home, const sentinel_identity& identity) {
  const sentinel_reading in_place = read_home_sentinel(home);
  return in_place.what == sentinel_reading::state::recorded &&
         in_place.record.identity() == identity;
}

// How far a delivery got: what a failure leaves to a later run.
enum class stage {
  sentinel_as_read,  // nothing changed
  notice_pending,    // the sentinel names the notice as pending: a later run completes it
  delivered,         // the spool holds the notice: the sentinel may still name it, and a later
                     // run clears it
};

// What a failure at `reached` leaves of the notice `name`, and how it is told.
notice_delivery stopped_at(stage reached, const std::string& name, std::string_view why) {
  const std::string reason(why);
  switch (reached) {
    case stage::sentinel_as_read:
      return {notice_delivery::result::not_begun,
              {name + " not written, sentinel left as it was: " + reason}};
    case stage::notice_pending:
      return {notice_delivery::result::pending,
              {name + " kept pending: " + reason + "; the next stop tries again"}};
    case stage::delivered:
      break;
  }
  return {notice_delivery::result::delivered,
          {name + " delivered, but the sentinel still records it: " + reason +
           "; a later run clears it"}};
}

// Delivers the pending notice of `carrier` with `block` as its text, over the sentinel
// `expected`: first writing `carrier` in its place when `write_first`, then committing the notice
// unless its spool holds its key already, then clearing it from the sentinel.
notice_delivery deliver(const std::filesystem::path& home, const sentinel_record& expected,
                        const sentinel_record& carrier, bool write_first, std::string_view block) {
  const std::string name = notice_name(carrier);
  stage reached = expected.pending ? stage::notice_pending : stage::sentinel_as_read;
  // Where a failure of any step becomes the notice's account: the sentinel tells a later run
  // what is left.
  try {
    const std::filesystem::path sentinel = sentinel_path(home);
    spool_connection spool(spool_of_perch(home, carrier.pending->perch));
    {
      sqlite_write_transaction transaction(spool.connection());
      if (!sentinel_is(home, expected.identity())) {
        return {
            notice_delivery::result::withdrawn,
            {name + " not written: another run changed the sentinel while this one held its lock "
                    "(was the lock file removed or replaced?)"}};
      }
      // Staged before the sentinel changes, so that a spool that refuses the notice leaves the
      // sentinel as it was; committed only once the sentinel names it, durably.
      if (!spool.holds_notice(carrier.pending->key)) spool.add_notice(carrier.pending->key, block);
      if (write_first) {
        const std::optional<std::string> unflushed =
            write_sentinel(sentinel, carrier, flush_policy::flush);
        reached = stage::notice_pending;
        // In place, but perhaps not after a power loss: no notice may outlive it.
        if (unflushed) return stopped_at(reached, name, *unflushed);
      }
      // An error from COMMIT is no proof that nothing was committed (SQLite may report one after
      // its commit point): the next run looks for the key.
      transaction.commit();
    }
    reached = stage::delivered;
    sqlite_write_transaction transaction(spool.connection());
    // No flush needed: should this be lost, the next run finds the key and clears it again.
    if (sentinel_is(home, carrier.identity())) {
      static_cast<void>(write_sentinel(sentinel, {carrier.version, carrier.write_id, std::nullopt},
                                       flush_policy::no_flush));
    }
    transaction.commit();
    return {notice_delivery::result::delivered, {}};
  } catch (const std::exception& error) {
    return stopped_at(reached, name, error.what());
  }
}

}  // namespace

notice_delivery emit_notice(const std::filesystem::path& home, const sentinel_record& seen,
                            const sentinel_record& next, std::string_view block) {
  return deliver(home, seen, next, true, block);
}

notice_delivery complete_pending_notice(const std::filesystem::path& home,
                                        const sentinel_record& sentinel, const std::string& perch,
                                        std::string_view block) {
  if (perch == sentinel.pending->perch) return deliver(home, sentinel, sentinel, false, block);
  // The notice goes elsewhere: the sentinel says where before the notice exists, so that a later
  // run looks for its key in the spool that may hold it.
  sentinel_record moved = sentinel;
  moved.write_id = new_write_id();
  moved.pending->perch = perch;
  return deliver(home, sentinel, moved, true, block);
}

bool perch_is_gone(const std::filesystem::path& home, const std::string& name) {
  struct stat info;
  if (::stat((vyrery_path(home) / name).c_str(), &info) != 0) {
    return errno == ENOENT || errno == ENOTDIR;
  }
  return !S_ISDIR(info.st_mode);
}

}  // namespace vyr
