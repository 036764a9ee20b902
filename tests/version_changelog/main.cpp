// The suite's entry: GoogleTest runs the cases; the harness parses, selects and reports.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <variant>

#include "case_table.hpp"
#include "check.hpp"
#include "harness/case_registration.hpp"
#include "harness/case_selection.hpp"
#include "harness/command_line_split.hpp"
#include "harness/earlier_report.hpp"
#include "harness/googletest_flags.hpp"
#include "harness/report_listener.hpp"
#include "harness/report_settings.hpp"
#include "harness/run_options.hpp"
#include "interrupt_cleanup.hpp"
#include "labelled_run.hpp"
#include "sandbox.hpp"
#include "tool_locate.hpp"

namespace {

// A refused command line: one line saying why and where to look, and the status of a failed case.
int refuse(const vc::harness::option_error& error) {
  std::cerr << "error: " << error.message << ". Try '--help'.\n";
  return vc::harness::failure_exit_status;
}

// Standard output written out, or one line saying why it was not: output lost to a full disk or
// a closed pipe must not end in success.
int flushed(const char* what, int status) {
  errno = 0;
  std::cout.flush();
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0 && std::cout.good()) return status;
  const int error = errno;
  std::cerr << "error: cannot write " << what << " to standard output"
            << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << '\n';
  return vc::harness::failure_exit_status;
}

}  // namespace

int main(int argc, char** argv) {
  namespace h = vc::harness;
  // First, before any thread starts: an interrupted run kills the tool and removes sandboxes.
  vc::interrupt_cleanup::install();
  // GoogleTest's own flags go to it untouched; everything else is ours.
  auto [program_name, googletest_flags, harness_arguments] = h::split_arguments(argc, argv);

  // Ours are read first, so that a refused command line or --help never reaches GoogleTest.
  auto parsed = h::parse_options(harness_arguments);
  if (const auto* error = std::get_if<h::option_error>(&parsed)) return refuse(*error);
  auto& options = std::get<h::run_options>(parsed);
  auto expanded = h::expand_flag_files(googletest_flags);
  if (const auto* error = std::get_if<h::option_error>(&expanded)) return refuse(*error);
  if (options.help) {
    std::cout << h::usage_text(program_name);
    return flushed("the help", 0);
  }
  auto refusal = h::take_run_timeout_from_environment(options, std::getenv("VYR_RUN_TIMEOUT"));
  if (!refusal) {
    refusal = h::take_keep_sandbox_from_environment(options, std::getenv("VYR_KEEP_SANDBOX"));
  }
  if (!refusal) {
    // A flag GoogleTest cannot take would make it print its help and run nothing, with success.
    refusal = h::init_googletest(std::move(program_name),
                                 std::move(std::get<std::vector<std::string>>(expanded)));
  }
  if (refusal) return refuse(*refusal);
  // GoogleTest's listing feeds CMake's test discovery, so nothing of ours may join it.
  const bool googletest_lists = GTEST_FLAG_GET(list_tests);
  // GoogleTest writes its report at the end; a run interrupted before must leave none of an
  // earlier run behind.
  if (!googletest_lists && !options.list) {
    if (auto refusal = h::remove_earlier_report(GTEST_FLAG_GET(output))) return refuse(*refusal);
    if (auto refusal = h::check_report_can_be_written(GTEST_FLAG_GET(output))) {
      return refuse(*refusal);
    }
  }

  const auto table = vc::case_table();
  const auto selected = h::select_cases(table, options.selection);
  if (!googletest_lists) {
    // What would run: GoogleTest's filter applies on top of the suite's own selection. A
    // selection that leaves nothing would pass having checked nothing: refused like a typo.
    const auto remaining =
        h::select_by_googletest_filter(selected, h::suite_name, GTEST_FLAG_GET(filter));
    if (const auto empty = h::refused_empty_selection(table, options.selection, selected.size(),
                                                      remaining.size(), GTEST_FLAG_GET(filter))) {
      return refuse(*empty);
    }
    if (options.list) {
      std::cout << h::list_text(h::case_names(remaining), options.quiet);
      return flushed("the list", 0);
    }
  }
  if (!googletest_lists) {
    // A tool that cannot be found or started fails every case alike: refused once instead.
    try {
      vc::locate_tool();
    } catch (const vc::case_failure& failure) {
      return refuse(h::option_error{failure.what()});
    }
  }
  if (options.run_timeout) vc::set_tool_run_timeout(std::chrono::seconds(*options.run_timeout));
  vc::keep_failed_sandboxes(options.keep_sandbox);
  // Only the selected cases are registered, so filters stay literal (no GoogleTest globs).
  h::register_cases(selected);
  if (!googletest_lists) {
    h::install_report_listener(std::cout, h::report_style_for(options), !options.nocapture,
                               table.size());
  }
  const int status = RUN_ALL_TESTS() == 0 ? 0 : h::failure_exit_status;
  return googletest_lists ? status : flushed("the report", status);
}
