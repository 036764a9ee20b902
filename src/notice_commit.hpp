// The version-change notice committed across two files, the perch's spool and the sentinel, in
// three steps: prepare (the new sentinel written and flushed under a name of its own), commit (the
// notice's transaction), publish (the prepared sentinel renamed over the sentinel). A run killed
// between two steps leaves a prepared sentinel, which the next run holding the sentinel lock rolls
// forward when its notice is in the spool it names, and discards otherwise.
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

// Where the sentinel with `write_id` is prepared: beside the sentinel, as
// "." + its name + ".vyr-prepared-" + write id.
std::filesystem::path prepared_sentinel_path(const std::filesystem::path& sentinel,
                                             std::string_view write_id);

// A prepared sentinel found beside the sentinel, with what becomes of it.
struct prepared_sentinel {
  enum class fate {
    roll_forward,  // its notice is committed: it becomes the sentinel
    discard,       // its notice is not committed (or it is torn): it is removed
    undecided,     // its spool could not be read: it stays, and nothing else is done
  };

  std::filesystem::path path;
  std::string write_id;                   // from its name
  std::optional<sentinel_record> record;  // absent when torn
  std::optional<std::string> perch;       // the perch it names, decoded
  fate what = fate::discard;
  std::string problem;  // why, when undecided
};

// Every prepared sentinel in `home`, by name, with its fate. `access` says whether the spools may
// be written (a transaction a killed writer left is rolled back) or only read, as for status.
std::vector<prepared_sentinel> find_prepared_sentinels(const std::filesystem::path& home,
                                                       spool_access access);

// What settling a killed run's leftovers came to.
struct leftovers_settled {
  bool blocked = false;                  // a prepared sentinel stays undecided: do nothing more
  std::vector<std::string> diagnostics;  // one line each
};

// Under the sentinel lock, before the sentinel is read: removes the temporary files of killed
// runs, rolls forward or discards each prepared sentinel. Never throws.
leftovers_settled settle_leftovers(const std::filesystem::path& home) noexcept;

// Removes every prepared sentinel in `home`, whatever its fate, as a sentinel written by
// version-remind supersedes them. Best effort; never throws.
void discard_prepared_sentinels(const std::filesystem::path& home) noexcept;

// What became of one notice.
struct notice_delivery {
  enum class result {
    published,        // the notice is committed and the sentinel records the new version
    sentinel_behind,  // the notice is committed; the prepared sentinel waits to be rolled forward
    not_delivered,    // no notice; the sentinel as it was
  } what = result::not_delivered;
  std::vector<std::string> diagnostics;  // one line each
};

// Under the sentinel lock, over a sentinel recording `old_version`: prepares the sentinel that
// records `new_version`, commits the notice `block` to the spool of `perch`, then publishes the
// sentinel. A home that cannot take the new sentinel fails before any notice exists. Never throws.
notice_delivery deliver_version_change_notice(const std::filesystem::path& home,
                                              const std::filesystem::path& perch,
                                              std::string_view old_version,
                                              std::string_view new_version,
                                              std::string_view block) noexcept;

}  // namespace vyr
