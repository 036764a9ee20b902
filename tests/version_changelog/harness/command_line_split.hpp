// Splits the suite's command line between GoogleTest and the harness's own parser.
#pragma once

#include <string>
#include <vector>

namespace vc::harness {

// The program name and the two halves of the rest of the command line, each in its own order.
struct split_command_line {
  std::string program_name;
  std::vector<std::string> googletest_flags;
  std::vector<std::string> harness_arguments;
};

// Sends every "--gtest_*" argument before "--" to GoogleTest and everything else to the harness,
// so that GoogleTest's own flags keep working untouched and a filter after "--" stays a filter.
// argv is main's: the program name first (a fixed name stands in when it is missing).
split_command_line split_arguments(int argc, const char* const* argv);

}  // namespace vc::harness
