// The version-change notice committed across two files, the perch's spool and the sentinel, in
// three steps: prepare (the new sentinel, naming the one it replaces, written and flushed as the
// prepared sentinel), commit (the notice's transaction, durable), publish (the prepared sentinel
// renamed over the sentinel). Every step runs under the sentinel lock. A run killed between two
// steps leaves the prepared sentinel, which the next run settles under the lock before it decides
// anything: rolled forward when its notice is in the spool it names and the sentinel is still the
// one it replaces, discarded otherwise.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sentinel.hpp"
#include "spool.hpp"

namespace vyr {

// The key of the notice that announces the sentinel with `write_id`, recording `new_version`, in
// the perch `encoded_perch` (encode_perch_name). Every prepared sentinel has a fresh write id, so
// every transition has a key of its own, whatever the old sentinel was.
std::string version_transition_key(std::string_view new_version, std::string_view write_id,
                                   std::string_view encoded_perch);

// The one place a sentinel is prepared: beside the sentinel, as "." + its name + ".vyr-prepared".
// Every writer holds the sentinel lock, so there is never more than one.
std::filesystem::path prepared_sentinel_path(const std::filesystem::path& sentinel);

// The prepared sentinel found in a home, with what settling does with it.
struct prepared_sentinel {
  enum class state {
    committed,      // its notice is in its spool and it replaces the sentinel: rolled forward
    not_committed,  // it names no perch, or its spool is gone or lacks its notice: discarded
    stale,          // it replaces a sentinel that is no longer in place: discarded
    torn,           // not whole (it is flushed before its notice exists): discarded
    unknown,        // it, its spool or the sentinel cannot be read: kept, and nothing else done
  };

  std::filesystem::path path;
  std::optional<sentinel_record> record;  // absent when torn or unreadable
  std::optional<std::string> perch;       // the perch it names, decoded, when it names one
  state what = state::not_committed;
  std::string why;  // a few words: why it is discarded or kept
};

// The prepared sentinel in `home` and what settling would do with it, answered without writing:
// spools are opened read-only. Absent when there is none.
std::optional<prepared_sentinel> assess_prepared_sentinel(const std::filesystem::path& home);

// What settling a killed run's prepared sentinel came to.
struct leftovers_settled {
  bool blocked = false;                  // the prepared sentinel stays: do nothing more
  std::vector<std::string> diagnostics;  // one line each
};

// Under the sentinel lock, before the sentinel is read: rolls the prepared sentinel forward or
// discards it, deciding while holding its spool's write lock so that no commit of its notice is
// in flight. Never throws.
leftovers_settled settle_prepared_sentinel(const std::filesystem::path& home) noexcept;

// What became of one notice.
struct notice_delivery {
  enum class result {
    published,        // the notice is committed and the sentinel records the new version
    sentinel_behind,  // the notice is committed; the prepared sentinel waits to be rolled forward
    not_delivered,    // no notice; the sentinel as it was
  } what = result::not_delivered;
  std::vector<std::string> diagnostics;  // one line each
};

// Under the sentinel lock, over the sentinel `old` (as read under that lock): prepares the sentinel
// that records `new_version`, commits the notice `block` to the spool of `perch`, then publishes
// the sentinel. A home that cannot take the new sentinel fails before any notice exists. The
// notice is committed only while the prepared sentinel is this run's and the sentinel is still
// `old`. When the commit reports an error the prepared sentinel is settled at once, which looks
// in the spool. Never throws.
notice_delivery deliver_version_change_notice(const std::filesystem::path& home,
                                              const std::filesystem::path& perch,
                                              const sentinel_record& old,
                                              std::string_view new_version,
                                              std::string_view block) noexcept;

}  // namespace vyr
