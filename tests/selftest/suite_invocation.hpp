// Runs the suite executable as a black box, in a temporary directory of its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tool_run.hpp"

namespace selftest {

// A directory created for one test and removed with its contents afterwards.
class scratch_directory {
 public:
  scratch_directory();
  ~scratch_directory();
  scratch_directory(const scratch_directory&) = delete;
  scratch_directory& operator=(const scratch_directory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The names of the entries in it, sorted.
  std::vector<std::string> entries() const;

 private:
  std::filesystem::path path_;
};

using environment_changes = std::vector<std::pair<std::string, std::optional<std::string>>>;

// One finished run of the suite.
struct suite_run {
  vc::RunOutput output;
  std::filesystem::path tmpdir;          // the TMPDIR the suite ran with; gone by now
  std::vector<std::string> left_behind;  // what the run left in that TMPDIR
};

// Runs the suite with the arguments, a fresh TMPDIR, and the environment changes applied after
// the suite's own tool settings (VYR_BIN, VYR_RUNNER, VYR_FAULT...) have been removed.
suite_run run_suite(const std::vector<std::string>& arguments,
                    const environment_changes& changes = {});

// Runs any program, with the environment changes, to completion.
vc::RunOutput run_program(const std::string& program, const std::vector<std::string>& arguments,
                          const environment_changes& changes = {});

}  // namespace selftest
