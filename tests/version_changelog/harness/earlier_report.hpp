// The report file a --gtest_output flag names, removed when a run starts: a run that is then
// interrupted must not leave an earlier run's green report behind as if it were its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "harness/run_options.hpp"

namespace vc::harness {

// The file GoogleTest writes for an output flag value ("xml:r.xml", "json:r.json", or "xml" for
// test_detail.xml); nullopt for none, or for a directory (ending in '/'), where GoogleTest picks
// a name no earlier run has taken.
std::optional<std::filesystem::path> report_file_of(std::string_view output_flag);

// Removes the report file the flag names, if there is one; a file that exists and cannot be
// removed is refused.
std::optional<option_error> remove_earlier_report(std::string_view output_flag);

// Refuses an output flag value whose format is not xml or json: GoogleTest would only warn and
// write no report.
std::optional<option_error> check_report_format(std::string_view output_flag);

// Refuses an output flag whose file (or directory) cannot be created, which GoogleTest would
// find out only after every case has run. Directories missing on the way are created, as
// GoogleTest would create them.
std::optional<option_error> check_report_can_be_written(std::string_view output_flag);

}  // namespace vc::harness
