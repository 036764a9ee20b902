/*
 * Runs a program with an edited environment and, for the suite executable, does so with a
 * throwaway TMPDIR whose leftovers are noted. run_suite builds the list of changes, hands it to
 * run_program and lists the directory while its Sandbox still exists.
 */
#include "suite_invocation.hpp"

#include <algorithm>

namespace selftest {
namespace {

namespace fs = std::filesystem;

// Variables a developer may have set for the suite, which would change what these runs test.
constexpr const char* inherited_settings[] = {
    "VYR_BIN", "VYR_RUNNER", "VYR_FAULT", "VYR_FAULT_WHEN", "VYR_FAULT_TEXT", "VYR_FAULT_WITH",
};

}  // namespace

std::vector<std::string> directory_entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::ranges::sort(names);
  return names;
}

vc::RunOutput run_program(const std::string& program, const std::vector<std::string>& arguments,
                          const environment_changes& changes) {
  vc::process_command command;
  command.program = program;
  command.args = arguments;
  command.env_changes = changes;
  return vc::run(command);
}

suite_run run_suite(const std::vector<std::string>& arguments, const environment_changes& changes) {
  const vc::Sandbox tmpdir;
  environment_changes environment;
  for (const char* name : inherited_settings) environment.emplace_back(name, std::nullopt);
  environment.emplace_back("TMPDIR", tmpdir.root().native());
  // The caller's changes go last, so a test can put back a setting removed above, such as
  // VYR_FAULT.
  environment.insert(environment.end(), changes.begin(), changes.end());
  // Braced initializers run in order, so the listing is taken after the suite has finished and
  // before tmpdir is destroyed.
  suite_run run{.output = run_program(SUITE_PATH, arguments, environment),
                .tmpdir = tmpdir.root(),
                .left_behind = directory_entries(tmpdir.root())};
  return run;
}

}  // namespace selftest
