// A perch's spool as the host makes it before the tool ever writes there: the messages table,
// written once for every test that needs a spool the tool did not create.
#pragma once

#include <filesystem>
#include <string_view>

namespace vc {

inline constexpr std::string_view messages_table =
    "CREATE TABLE IF NOT EXISTS messages(id INTEGER PRIMARY KEY AUTOINCREMENT, from_id TEXT NOT "
    "NULL, body TEXT NOT NULL, created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)";

// Creates the spool at `path` (its directory must exist) holding the empty messages table, in
// `journal_mode` ("WAL", "DELETE", ...) when one is given.
void create_spool(const std::filesystem::path& path, std::string_view journal_mode = {});

}  // namespace vc
