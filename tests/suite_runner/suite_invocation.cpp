/*
 * Builds the environment for runs of the suite, starts it directly or through a launcher, and
 * reports its output with whatever it left in its TMPDIR. Both ways of starting it meet in
 * run_in_fresh_tmpdir, which owns the directory for the length of one run. A test that must look
 * into the directory afterwards makes its own and combines suite_environment with run_program.
 */
#include "suite_invocation.hpp"

#include <algorithm>

#include "file_io.hpp"

namespace selftest {
namespace {

namespace fs = std::filesystem;

// Variables a developer may have set for the suite, which would change what these runs test.
constexpr const char* inherited_settings[] = {
    "VYR_BIN",        "VYR_RUNNER",     "VYR_RUN_TIMEOUT", "VYR_FAULT",
    "VYR_FAULT_WHEN", "VYR_FAULT_TEXT", "VYR_FAULT_WITH",
};

// Runs the program with the suite's environment in a fresh TMPDIR, and notes what it left there.
suite_run run_in_fresh_tmpdir(const std::string& program, const std::vector<std::string>& arguments,
                              const environment_changes& changes) {
  const vc::Sandbox tmpdir;
  // The members are initialized in order, so the program has finished before its leftovers are
  // listed. The listing must also happen here, while tmpdir is alive.
  suite_run run{
      .output = run_program(program, arguments, suite_environment(tmpdir.root(), changes)),
      .tmpdir = tmpdir.root(),
      .left_behind = directory_entries(tmpdir.root())};
  return run;
}

}  // namespace

std::vector<std::string> directory_entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order; sorting lets tests compare the names with a fixed
  // list.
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

const char* suite_path() {
  return SUITE_PATH;
}

environment_changes suite_environment(const fs::path& tmpdir, const environment_changes& changes) {
  environment_changes environment;
  for (const char* name : inherited_settings) environment.emplace_back(name, std::nullopt);
  environment.emplace_back("TMPDIR", tmpdir.native());
  // Appended last so that a test can set again what the loop removed, as with its own VYR_BIN.
  environment.insert(environment.end(), changes.begin(), changes.end());
  return environment;
}

fs::path write_stand_in(const fs::path& directory, std::string_view name, std::string_view body) {
  const fs::path script = directory / name;
  vc::write_file(script, "#!/bin/sh\n" + std::string(body));
  // Replaces the mode the file was created with by 0755, whatever the umask, so the script can be
  // executed by its path.
  fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  return script;
}

suite_run run_suite(const std::vector<std::string>& arguments, const environment_changes& changes) {
  return run_in_fresh_tmpdir(SUITE_PATH, arguments, changes);
}

suite_run run_suite_under(const std::string& launcher, const std::vector<std::string>& arguments,
                          const environment_changes& changes) {
  // The suite's path becomes the launcher's first argument: arguments {"--exact", "x"} give
  // launcher SUITE_PATH --exact x.
  std::vector<std::string> launched{SUITE_PATH};
  launched.insert(launched.end(), arguments.begin(), arguments.end());
  return run_in_fresh_tmpdir(launcher, launched, changes);
}

}  // namespace selftest
