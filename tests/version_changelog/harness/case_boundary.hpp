// The boundary between a case body and GoogleTest.
#pragma once

#include <string>
#include <string_view>

#include "case_table.hpp"

namespace vc::harness {

// Runs the case body; any exception it lets out becomes one fatal GoogleTest failure. A failed
// check is reported at the check's own line, anything else at the case's declaration; the text
// is the exception's message, then the failure's context ("during run B") when one was open,
// then the block describing the case's last tool run when it ran the tool.
void run_case_body(const case_descriptor& descriptor);

// The file relative to the project root when it lies under it, else unchanged.
std::string project_relative(std::string_view file, std::string_view project_root);

// A source file as __FILE__ or std::source_location names it, relative to the project root: how
// failures and the XML report's testcases name it.
std::string source_file(const char* file);

// The project root the suite was built from.
std::string_view project_root();

}  // namespace vc::harness
