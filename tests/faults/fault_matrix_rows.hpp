// The fault matrix: each deliberately broken tool and exactly what the suite must say about it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace faults {

// The faulty_vyr settings of one row (VYR_FAULT, VYR_FAULT_WHEN, VYR_FAULT_TEXT, VYR_FAULT_WITH).
struct fault_setting {
  std::string effect;
  std::string when = "always";
  std::string text = {};
  std::string replacement = {};
};

// One failing case: the check's own text as the report shows it, and a piece of the offending
// value that the message must show (empty when the message carries none).
struct expected_failure {
  std::string_view case_name;
  std::string message;
  std::string shows = {};
};

struct fault_row {
  std::string label;  // the test's name: what is broken
  fault_setting fault;
  std::vector<expected_failure> failures;  // every other case must pass
};

// The rows. In a message or a shown value, "{tmpdir}" stands for the TMPDIR of the run.
std::vector<fault_row> fault_rows();

}  // namespace faults
