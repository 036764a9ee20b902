#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace vyr {

// The `vyr status` subcommand: reads this process's environment and reports on `out`, as text
// or, with `json`, as one JSON document. Returns 0 when it could report, and 1, with one
// diagnostic on standard error, when there is no home to report on or the report cannot be
// written.
int status_command(const std::optional<std::string>& session_id, bool json, std::FILE* out);

}  // namespace vyr
