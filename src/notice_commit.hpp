// The version-change notice committed across two files, the sentinel and a perch's spool. The
// sentinel is the only record of a notice in flight: it names the notice as pending (its key, the
// version it moves from and its perch), durably, before the notice's transaction commits, and
// drops that once the spool holds the notice. Whatever stops a run in between, the next run finds
// the pending notice in the sentinel and completes it, looking in the spool for its key first.
//
// Every step that changes the sentinel or a spool runs under the home's lock, inside the write
// transaction of the spool involved, and first checks that the sentinel is still the one the run
// read (by version and write id). That check is what keeps two runs apart when the lock file was
// removed or replaced under them: of two runs that read the same sentinel, only the first to
// change it goes on.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sentinel.hpp"

namespace vyr {

// What became of one notice.
struct notice_delivery {
  enum class result {
    delivered,  // in the spool, and the sentinel records it no more (or a later run clears it)
    pending,    // the sentinel records it as pending: a later run completes it
    withdrawn,  // another run changed the sentinel first: nothing done here
    not_begun,  // no notice, and the sentinel as it was
  } what = result::not_begun;
  std::vector<std::string> diagnostics;  // one line each
};

// Under the home's lock, over the sentinel `seen` (as read under that lock): records `next`,
// whose pending notice moves from `seen`'s version, durably, then delivers `block` as that notice
// to the spool of the perch it names, then clears it. A failure on the way is told in the
// delivery, with what it leaves to a later run.
notice_delivery emit_notice(const std::filesystem::path& home, const sentinel_record& seen,
                            const sentinel_record& next, std::string_view block);

// Under the home's lock: completes the notice `sentinel` (as read under that lock) records as
// pending, with `block` as its text, in the spool of `perch`. When `perch` is not the one the
// sentinel names (that one is gone), the sentinel is first rewritten to name it. A failure is
// told in the delivery, as emit_notice tells it.
notice_delivery complete_pending_notice(const std::filesystem::path& home,
                                        const sentinel_record& sentinel, const std::string& perch,
                                        std::string_view block);

// Whether the perch `name` is gone from the home: nothing, or no directory, is at its path. A
// perch that cannot be looked at is not gone.
bool perch_is_gone(const std::filesystem::path& home, const std::string& name);

}  // namespace vyr
