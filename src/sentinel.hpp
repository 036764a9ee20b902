#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "atomic_file.hpp"
#include "file_read.hpp"
#include "random_id.hpp"

namespace vyr {

// The sentinel in the product home, and the file its writers lock.
std::filesystem::path sentinel_path(const std::filesystem::path& qmx_home);
std::filesystem::path sentinel_lock_path(const std::filesystem::path& qmx_home);

// The most a sentinel may hold: the hook reads no more, and version-remind writes no more.
inline constexpr std::size_t sentinel_size_limit = 64 * 1024;

// How long a run waits for the sentinel lock before giving up. A writer holds it for a few
// milliseconds; a holder that never lets go must not hang a Stop hook, which blocks its host.
inline constexpr std::chrono::milliseconds sentinel_lock_wait{2000};

// Length of the write id vyr stores in each sentinel it writes: 128 random bits in hex.
inline constexpr std::size_t write_id_length = random_id_length;

// Which sentinel a file is: its version and write id. Two sentinels vyr wrote never share one.
struct sentinel_identity {
  std::string version;
  std::optional<std::string> write_id;  // none in a sentinel written by hand or by an older vyr

  bool operator==(const sentinel_identity&) const = default;
};

// A version-change notice on its way into a spool: recorded in the sentinel before its
// transaction begins, and cleared once the spool holds it.
struct pending_notice {
  std::string key;           // marks the notice in the spool: no spool gets it twice
  std::string from_version;  // the move is from this version to the sentinel's
  std::string perch;         // the perch whose spool gets it (its directory name)

  bool operator==(const pending_notice&) const = default;
};

// What a sentinel records.
struct sentinel_record {
  std::string version;
  // Names the write that made this sentinel, so that no other sentinel shares it even when the
  // file system hands out the same inode and timestamp again. None in a sentinel written by hand
  // or by an older vyr.
  std::optional<std::string> write_id;
  std::optional<pending_notice> pending;

  sentinel_identity identity() const { return {version, write_id}; }
  bool operator==(const sentinel_record&) const = default;
};

// The record in a sentinel's text: present when the text is a JSON object whose "version" member
// is a strict SemVer string, absent for anything else. A "write_id" member that is not
// write_id_length lower-case hex digits is ignored, as is a "pending" member that is not an object
// with a string "key", a SemVer "from" and a "perch" that names a directory in `vyrery`. Members
// written by earlier versions of vyr ("notice_perch", "replaces") are ignored.
std::optional<sentinel_record> parse_sentinel_record(std::string_view content);

// The version alone of parse_sentinel_record.
std::optional<std::string> parse_sentinel(std::string_view content);

// The sentinel text of `record`, compact, with no line break:
// {"version":"X.Y.Z","write_id":"...","pending":{"key":"...","from":"...","perch":"..."}}, each
// member after the version only when it is there; the perch as encode_perch_name gives it.
std::string format_sentinel(const sentinel_record& record);

// The key of the notice that moves to `new_version` with the sentinel of `write_id`. Every such
// sentinel has a fresh write id, so every move has a key of its own, whatever came before.
std::string version_transition_key(std::string_view new_version, std::string_view write_id);

// A perch's directory name as a sentinel records it: printable ASCII other than '%' as it is,
// every other byte as %XX, so that any name survives JSON unchanged.
std::string encode_perch_name(std::string_view name);

// The name encode_perch_name encoded; absent for text it cannot have made.
std::optional<std::string> decode_perch_name(std::string_view encoded);

// A fresh write id from the kernel's random source; fails when there is none.
std::string new_write_id();

// Why `version` cannot be recorded, in the words every command uses; absent when it can. It must
// be SemVer (a leading "v", as changelog headings may carry, and leading zeros get a hint) and
// short enough that every sentinel recording it stays within sentinel_size_limit, so that the hook
// can read it back. The value itself is left out of a length problem: callers put it last.
std::optional<std::string> version_problem(std::string_view version);

// Reads the sentinel at `path` within the size limit, keeping the metadata of the file read.
bounded_read read_sentinel_file(const std::filesystem::path& path);

// What a sentinel file tells a run that must decide whether the version changed.
struct sentinel_reading {
  enum class state {
    recorded,    // read whole and well formed
    missing,     // no file: a first install
    malformed,   // read whole, but records nothing: also taken as a first install
    unreadable,  // there, but not read: it must be left as it is
  } what = state::unreadable;
  sentinel_record record;  // when recorded
  struct stat info = {};   // of the file read, when recorded
  std::string problem;     // why, when unreadable: one line
  std::string summary;     // why, when unreadable or malformed: a few words, without the path
};

// Interprets the bounded read of the sentinel at `path`. Only a missing file or one that reads
// whole but is malformed is taken as a first install; a file that exists but could not be read
// (no permission, an I/O error, too many open files, not a regular file, over the size limit)
// is unreadable.
sentinel_reading interpret_sentinel_read(const std::filesystem::path& path, bounded_read read);

// The sentinel of `home`, read and interpreted.
sentinel_reading read_home_sentinel(const std::filesystem::path& home);

// The one writer of sentinels: atomically replaces the sentinel at `path` with `record`. Returns,
// as replace_file_atomically does, why a sentinel in place may not survive a power loss.
[[nodiscard]] std::optional<std::string> write_sentinel(const std::filesystem::path& path,
                                                        const sentinel_record& record,
                                                        flush_policy policy);

}  // namespace vyr
