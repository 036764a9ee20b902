// How `vyr status` shows a prepared sentinel that a killed hook run left behind.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "notice_commit.hpp"

namespace vyr {

// The prepared sentinels in `home` and what the next hook run holding the lock will do with each,
// found without writing anything: the spools are opened read-only. Empty when the home cannot be
// listed.
std::vector<prepared_sentinel> prepared_sentinels_for_status(const std::filesystem::path& home);

// The prepared sentinel the next hook run holding the lock settles in a way that changes its
// decision: the first that stays undecided (the hook then does nothing), else the one it rolls
// forward (the hook then compares its version). Absent when every one is discarded.
const prepared_sentinel* prepared_sentinel_that_decides(
    const std::vector<prepared_sentinel>& prepared);

// One sentence: what the prepared sentinel records and what becomes of it, then its path.
std::string prepared_sentinel_text(const prepared_sentinel& prepared);

// One object per prepared sentinel: path, write_id, version, perch, state ("committed",
// "not_committed", "torn" or "unknown"), action ("roll_forward", "discard" or "keep"), problem.
nlohmann::json prepared_sentinels_json(const std::vector<prepared_sentinel>& prepared);

}  // namespace vyr
