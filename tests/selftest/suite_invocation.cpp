#include "suite_invocation.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace selftest {
namespace {

namespace fs = std::filesystem;

// Variables a developer may have set for the suite, which would change what these runs test.
constexpr const char* inherited_settings[] = {
    "VYR_BIN", "VYR_RUNNER", "VYR_FAULT", "VYR_FAULT_WHEN", "VYR_FAULT_TEXT", "VYR_FAULT_WITH",
};

}  // namespace

scratch_directory::scratch_directory() {
  std::string name = (fs::temp_directory_path() / "vc-selftest-XXXXXX").native();
  if (::mkdtemp(name.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "cannot create " + name);
  }
  path_ = std::move(name);
}

scratch_directory::~scratch_directory() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::vector<std::string> scratch_directory::entries() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::ranges::sort(names);
  return names;
}

vc::RunOutput run_program(const std::string& program, const std::vector<std::string>& arguments,
                          const environment_changes& changes) {
  vc::Command command;
  command.program = program;
  command.args = arguments;
  command.env_changes = changes;
  return vc::run(command);
}

suite_run run_suite(const std::vector<std::string>& arguments, const environment_changes& changes) {
  const scratch_directory tmpdir;
  environment_changes environment;
  for (const char* name : inherited_settings) environment.emplace_back(name, std::nullopt);
  environment.emplace_back("TMPDIR", tmpdir.path().native());
  environment.insert(environment.end(), changes.begin(), changes.end());
  suite_run run{.output = run_program(SUITE_PATH, arguments, environment),
                .tmpdir = tmpdir.path(),
                .left_behind = tmpdir.entries()};
  return run;
}

}  // namespace selftest
