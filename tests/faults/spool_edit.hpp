// Changes to a perch's spool database, made after the real tool has written it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace faults {

// The sender of the version-change notices the suite looks for.
inline constexpr std::string_view notice_sender = "version-change";

// Rewrites the body of every notice. A missing spool is left missing.
void edit_notice_bodies(const std::filesystem::path& spool,
                        const std::function<std::string(std::string)>& edit);

// Adds one notice, creating the spool and its table when they do not exist.
void add_notice(const std::filesystem::path& spool);

// Writes every notice a second time.
void duplicate_notices(const std::filesystem::path& spool);

// Moves every notice to another sender.
void relabel_notices(const std::filesystem::path& spool, std::string_view sender);

}  // namespace faults
