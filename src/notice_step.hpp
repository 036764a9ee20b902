#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "atomic_file.hpp"
#include "hook_report.hpp"
#include "sentinel.hpp"

namespace vyr {

// The hook's sentinel writes skip the flush to disk, which would cost every upgrade two disk
// syncs and guarantee nothing: the notice is committed durably first, and after a power loss an
// old sentinel finds its transition already recorded while a damaged one counts as a first
// install; neither brings a second notice or loses one.
inline constexpr flush_policy hook_sentinel_flush = flush_policy::no_flush;

// The step of a hook run that holds the sentinel lock and acts on a version change: puts the
// notice `block` of the transition from what `seen` records to `current` into `spool`, then
// rewrites the sentinel at `sentinel`. A notice that cannot be committed leaves the sentinel as
// it was, so a later run tries again. The caller holds the sentinel lock.
hook_report write_notice_and_sentinel(const std::filesystem::path& sentinel,
                                      const sentinel_reading& seen,
                                      const std::filesystem::path& spool,
                                      const std::string& current, std::string_view block);

// Names one version transition of one sentinel: the two versions and the identity of the
// sentinel that recorded the old one. That is its write id when it has one; for a sentinel
// without one, the file's device, inode and modification time in nanoseconds, which a file system
// may hand out again. Every rewrite of the sentinel makes a new transition, even between the same
// two versions, while a run repeated over the same sentinel finds the same one.
std::string version_transition_key(std::string_view old_version, std::string_view new_version,
                                   std::string_view write_id, const struct stat& sentinel);

}  // namespace vyr
