#pragma once

#include <string>

#include "status.hpp"

namespace vyr {

// The report for people: one fact per line, then the decision when there is one.
std::string format_status_text(const status_report& report);

// The report for scripts: one JSON object, on one line, ending in a line feed.
std::string format_status_json(const status_report& report);

}  // namespace vyr
