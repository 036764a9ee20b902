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
  std::string write_id;  // empty for a sentinel written by hand or by an older vyr

  bool operator==(const sentinel_identity&) const = default;
};

// What a sentinel records.
struct sentinel_record {
  std::string version;
  // Names the write that made this sentinel, so that no other sentinel shares it even when the
  // file system hands out the same inode and timestamp again. Empty for a sentinel written by
  // hand or by an older vyr.
  std::string write_id;
  // The perch whose spool received the notice of the transition to this sentinel, as
  // encode_perch_name gives it; empty when the sentinel came with no notice.
  std::string notice_perch;
  // In a sentinel prepared with a notice: the sentinel it replaces. It may become the sentinel
  // only while that one is still in place.
  std::optional<sentinel_identity> replaces;

  sentinel_identity identity() const { return {version, write_id}; }
  bool operator==(const sentinel_record&) const = default;
};

// The record in a sentinel's text: present when the text is a JSON object whose "version" member
// is a strict SemVer string, absent for anything else. A "write_id" member that is not
// write_id_length lower-case hex digits is ignored, as is a "notice_perch" that is not a string
// and a "replaces" that is not an object with a SemVer "version" (and, optionally, a "write_id").
std::optional<sentinel_record> parse_sentinel_record(std::string_view content);

// The version alone of parse_sentinel_record.
std::optional<std::string> parse_sentinel(std::string_view content);

// The sentinel text recording `version` and, when not empty, `write_id` and `notice_perch`:
// {"version":"X.Y.Z","write_id":"...","notice_perch":"..."}, compact, with no line break.
std::string format_sentinel(std::string_view version, std::string_view write_id = {},
                            std::string_view notice_perch = {});

// The text of `record` as format_sentinel gives it, followed, when it names the sentinel it
// replaces, by "replaces":{"version":"...","write_id":"..."}.
std::string format_sentinel(const sentinel_record& record);

// A perch's directory name as a sentinel records it: printable ASCII other than '%' as it is,
// every other byte as %XX, so that any name survives JSON unchanged.
std::string encode_perch_name(std::string_view name);

// The name encode_perch_name encoded; absent for text it cannot have made.
std::optional<std::string> decode_perch_name(std::string_view encoded);

// A fresh write id from the kernel's random source; throws std::system_error when there is none.
std::string new_write_id();

// Why `version` cannot be recorded, in the words every command uses; empty when it can. It must
// be SemVer (a leading "v", as changelog headings may carry, gets a hint) and short enough that
// every sentinel recording it stays within sentinel_size_limit, so that the hook can read it
// back. The value itself is left out of a length problem: callers put it last.
std::string version_problem(std::string_view version);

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

// Atomically replaces the sentinel at `path` with one recording `version` under a new write id.
void write_sentinel(const std::filesystem::path& path, std::string_view version,
                    flush_policy policy = flush_policy::flush);

}  // namespace vyr
