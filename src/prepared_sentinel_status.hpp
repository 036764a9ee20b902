// How `vyr status` shows a prepared sentinel that a killed hook run left behind.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "notice_commit.hpp"

namespace vyr {

// One sentence: what the prepared sentinel records and what becomes of it, then its path.
std::string prepared_sentinel_text(const prepared_sentinel& prepared);

// A list of the prepared sentinel, empty without one; as an object: path, write_id, version, perch,
// state ("committed", "not_committed", "torn" or "unknown"), action ("roll_forward", "discard" or
// "keep"), problem.
nlohmann::json prepared_sentinels_json(const std::optional<prepared_sentinel>& prepared);

}  // namespace vyr
