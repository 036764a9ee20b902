// The suite's entry: GoogleTest runs the cases; the harness parses, selects and reports.
#include <gtest/gtest.h>

#include <iostream>
#include <variant>

#include "case_table.hpp"
#include "harness/case_registration.hpp"
#include "harness/case_selection.hpp"
#include "harness/command_line_split.hpp"
#include "harness/report_listener.hpp"
#include "harness/report_settings.hpp"
#include "harness/run_options.hpp"

int main(int argc, char** argv) {
  namespace h = vc::harness;
  // GoogleTest's own flags go to it untouched; everything else is ours.
  auto [program_name, googletest_flags, harness_arguments] = h::split_arguments(argc, argv);

  // Ours are read first, so that a refused command line or --help never reaches GoogleTest.
  const auto parsed = h::parse_options(harness_arguments);
  if (const auto* error = std::get_if<h::option_error>(&parsed)) {
    std::cerr << "error: " << error->message << '\n';
    return h::failure_exit_status;
  }
  const auto& options = std::get<h::run_options>(parsed);
  if (options.help) {
    std::cout << h::usage_text(program_name);
    return 0;
  }
  h::init_googletest(std::move(program_name), std::move(googletest_flags));
  // GoogleTest's listing feeds CMake's test discovery, so nothing of ours may join it.
  const bool googletest_lists = GTEST_FLAG_GET(list_tests);

  const auto table = vc::case_table();
  const auto selected = h::select_cases(table, options.selection);
  if (options.list && !googletest_lists) {
    std::cout << h::list_text(h::case_names(selected), options.quiet);
    return 0;
  }
  // Only the selected cases are registered, so filters stay literal (no GoogleTest globs).
  h::register_cases(selected);
  if (!googletest_lists) {
    h::install_report_listener(std::cout, h::report_style_for(options), !options.nocapture,
                               table.size());
  }
  return RUN_ALL_TESTS() == 0 ? 0 : h::failure_exit_status;
}
