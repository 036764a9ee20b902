#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vyr {

// The last version-change notice found in a spool.
struct version_notice {
  std::optional<std::string> created_at;    // the messages table's created_at, when it has one
  std::optional<std::string> from_version;  // each absent when the notice does not name it
  std::optional<std::string> to_version;
};

// What `vyr status --session ID` shows of the deliveries to that session's perch.
struct last_notice_lookup {
  std::optional<std::string> perch;      // the session's perch, when there is one
  std::optional<version_notice> notice;  // absent when the spool holds none (or does not exist)
  std::optional<std::string> problem;    // why the perch or its spool could not be read
};

// Looks up the last version-change notice in the spool of `session_id`'s perch, as the hook
// chooses that perch. Reads the spool in place, read-only, holding SQLite's shared lock for the
// read alone: nothing is created or changed anywhere, a writer is waited for briefly and then
// reported, a spool file that is not a regular file is refused, and a missing spool holds no
// notice.
last_notice_lookup find_last_notice(const std::filesystem::path& home, std::string_view session_id);

}  // namespace vyr
