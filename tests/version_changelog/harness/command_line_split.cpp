/*
 * Walks argv once, copying each argument after the program name into one of two lists.
 */
#include "harness/command_line_split.hpp"

#include <string_view>

namespace vc::harness {

split_command_line split_arguments(int argc, const char* const* argv) {
  split_command_line split;
  split.program_name = argc > 0 ? argv[0] : "version_changelog";
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view text = argv[i];
    // Set before the test below, and "--" itself is passed on, so the harness's parser sees it
    // too.
    if (text == "--") options_ended = true;
    if (!options_ended && text.starts_with("--gtest_")) {
      split.googletest_flags.emplace_back(text);
    } else {
      split.harness_arguments.emplace_back(text);
    }
  }
  return split;
}

}  // namespace vc::harness
