#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "last_notice.hpp"

namespace vyr {

// The value of status's "notice:" line: the last version-change notice in the session's perch,
// when it was written and from which version to which; or why there is none to show.
std::string last_notice_text(const last_notice_lookup& lookup);

// The same for the JSON report: `perch`, `found`, `created_at`, `from_version`, `to_version`,
// `problem`.
nlohmann::json last_notice_json(const last_notice_lookup& lookup);

}  // namespace vyr
