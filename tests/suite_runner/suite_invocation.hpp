// Runs the suite executable as a black box, in a temporary directory of its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "process_run.hpp"
#include "sandbox.hpp"

namespace selftest {

// The names of the entries in a directory, sorted.
std::vector<std::string> directory_entries(const std::filesystem::path& directory);

using environment_changes = std::vector<std::pair<std::string, std::optional<std::string>>>;

// One finished run of the suite.
struct suite_run {
  vc::RunOutput output;
  std::filesystem::path tmpdir;          // the TMPDIR the suite ran with; gone by now
  std::vector<std::string> left_behind;  // what the run left in that TMPDIR
};

// The suite executable's path.
const char* suite_path();

// The environment changes of a suite run in `tmpdir`: the suite's own tool settings (VYR_BIN,
// VYR_RUNNER, VYR_RUN_TIMEOUT, VYR_FAULT...) removed, TMPDIR set, then the given changes.
environment_changes suite_environment(const std::filesystem::path& tmpdir,
                                      const environment_changes& changes);

// An executable shell script with the given body (after "#!/bin/sh"), standing in for vyr.
std::filesystem::path write_stand_in(const std::filesystem::path& directory, std::string_view name,
                                     std::string_view body);

// Runs the suite with the arguments, a fresh TMPDIR, and the environment changes applied after
// the suite's own tool settings (VYR_BIN, VYR_RUNNER, VYR_FAULT...) have been removed.
suite_run run_suite(const std::vector<std::string>& arguments,
                    const environment_changes& changes = {});

// Runs the suite as run_suite does, started through a launcher program that then runs it (such
// as one that changes what the suite may do, and execs).
suite_run run_suite_under(const std::string& launcher, const std::vector<std::string>& arguments,
                          const environment_changes& changes = {});

// Runs any program, with the environment changes, to completion.
vc::RunOutput run_program(const std::string& program, const std::vector<std::string>& arguments,
                          const environment_changes& changes = {});

}  // namespace selftest
