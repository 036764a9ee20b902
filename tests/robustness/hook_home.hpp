// Product homes for hook runs under load, faults and bad input, and what the checks read back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "root_files.hpp"
#include "sentinel_reader.hpp"
#include "standard_fixtures.hpp"

namespace robustness {

using vc::old_version;
using vc::sentinel_text;
using vc::standard_payload;
using vc::standard_perch;
using vc::tool_version;

using vc::recorded_version;
using vc::sentinel_bytes;

// The hook payload naming `session_id`.
std::string payload_for(std::string_view session_id);

// Names in the home that look like sentinel temporaries (".<sentinel file name>.*"): a run
// killed between creating and renaming one leaves it behind.
std::vector<std::string> sentinel_temporaries(const std::filesystem::path& root);

// The result of PRAGMA integrity_check on the spool ("ok" when sound), or why it could not run.
// Opening the spool rolls back a transaction a killed writer left, as any later reader would.
std::string spool_integrity(const std::filesystem::path& spool);

// Whether the sentinel in `root` names a version-change notice as pending (on its way into a
// spool).
bool names_a_pending_notice(const std::filesystem::path& root);

// Lines of a diagnostic stream that do not start with "vyr: ", the tool's diagnostic prefix.
std::vector<std::string> foreign_diagnostic_lines(std::string_view stderr_bytes);

}  // namespace robustness
