#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyr {

// The directory of the perches in the product home.
std::filesystem::path vyrery_path(const std::filesystem::path& qmx_home);
// The spool of the perch whose directory is `perch`.
std::filesystem::path spool_path(const std::filesystem::path& perch);
// The spool of the perch named `perch_name` in the product home.
std::filesystem::path spool_of_perch(const std::filesystem::path& qmx_home,
                                     std::string_view perch_name);

// Perch descriptors larger than this are not read.
inline constexpr std::size_t perch_info_size_limit = 64 * 1024;

// Finds the perch of a session: a directory directly under `vyrery` that holds a "ready" marker
// and an "info.json" object whose "session_id" string equals `session_id`. Of several such
// perches the first by byte order of name wins. The session id is only compared, never made
// into a path. Absent when no perch matches or `vyrery` does not exist; fails
// when `vyrery` exists but cannot be listed.
std::optional<std::filesystem::path> find_perch(const std::filesystem::path& vyrery,
                                                std::string_view session_id);

// One directory under `vyrery`, as a perch listing shows it.
struct perch_listing {
  std::string name;
  std::optional<std::string> session_id;  // from info.json, when it holds a string session_id
  bool ready = false;                     // whether the "ready" marker is a regular file
  // Why the perch cannot tell its session or readiness: the directory cannot be opened, or its
  // info.json or ready marker cannot be used. A few words, without the path.
  std::optional<std::string> problem;
};

// Every directory directly under `vyrery`, by byte order of name, whether or not it is a usable
// perch; one that cannot be opened is listed with its problem. Entries that are not directories
// are left out. Empty when `vyrery` does not exist; fails when it cannot be
// listed.
std::vector<perch_listing> list_perches(const std::filesystem::path& vyrery);

// The perch of `session_id` in a listing: the first ready one whose session matches.
const perch_listing* perch_of_session(const std::vector<perch_listing>& perches,
                                      std::string_view session_id);

}  // namespace vyr
