/*
 * Adds a version-change notice to a spool and then records the current version in the sentinel.
 * The notice's key is derived from the sentinel as it was read, so a run that starts again from
 * the same sentinel and version arrives at the same key, and a notice already present is reported
 * as such.
 */
#include "notice_step.hpp"

#include <exception>

#include "atomic_file.hpp"
#include "spool.hpp"

namespace vyr {

hook_report write_notice_and_sentinel(const std::filesystem::path& sentinel,
                                      const sentinel_reading& seen,
                                      const std::filesystem::path& spool,
                                      const std::string& current, std::string_view block) {
  const std::string& old_version = seen.record.version;
  notice_emission emission;
  try {
    emission = emit_version_change_notice(
        spool, version_transition_key(old_version, current, seen.record.write_id, seen.info),
        block);
  } catch (const std::exception& error) {
    // The sentinel stays behind, so the notice comes on a later run.
    return {hook_outcome::failed,
            {"version-change notice " + old_version + " -> " + current +
             " not written, sentinel left as it was: " + error.what()}};
  }
  // Stands outside the try block: an exception from here goes to the caller, since the notice is
  // through by now and the message above would no longer hold.
  write_sentinel(sentinel, current, hook_sentinel_flush);
  return {emission == notice_emission::inserted ? hook_outcome::notice_emitted
                                                : hook_outcome::notice_already_present,
          {}};
}

std::string version_transition_key(std::string_view old_version, std::string_view new_version,
                                   std::string_view write_id, const struct stat& sentinel) {
  std::string key;
  key.append(old_version).append(" -> ").append(new_version);
  // With a write id the key is complete, as in "1.0.0 -> 1.1.0 # ID", and the sentinel's file data
  // is not used.
  if (!write_id.empty()) return key.append(" # ").append(write_id);
  // Without a write id, device, inode and modification time tell one sentinel from another. The
  // time is in whole nanoseconds: 5 s and 20 ns give 5000000020.
  const long long mtime_ns =
      static_cast<long long>(sentinel.st_mtim.tv_sec) * 1'000'000'000LL + sentinel.st_mtim.tv_nsec;
  key.append(" @ ").append(std::to_string(sentinel.st_dev));
  key.append(":").append(std::to_string(sentinel.st_ino));
  key.append(":").append(std::to_string(mtime_ns));
  return key;
}

}  // namespace vyr
