#include "status.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "hook_facts.hpp"
#include "semver.hpp"
#include "sentinel.hpp"

namespace vyr {
namespace {

// Why the home cannot hold the hook's files as it is, or absent when it can.
std::optional<std::string> home_problem_of(const std::filesystem::path& home) {
  struct stat info;
  if (::stat(home.c_str(), &info) != 0) {
    if (errno == ENOENT) return "does not exist yet";
    return std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) return "not a directory";
  return std::nullopt;
}

sentinel_status sentinel_of(const std::filesystem::path& home, const sentinel_reading& reading) {
  sentinel_status status;
  status.path = sentinel_path(home);
  switch (reading.what) {
    case sentinel_reading::state::recorded:
      status.state = sentinel_state::recorded;
      status.version = reading.record.version;
      break;
    case sentinel_reading::state::first_install:
      status.state = reading.malformed ? sentinel_state::malformed : sentinel_state::missing;
      break;
    case sentinel_reading::state::unreadable:
      status.state = sentinel_state::unreadable;
      break;
  }
  if (!reading.summary.empty()) status.problem = reading.summary;
  return status;
}

changelog_status changelog_of(const std::optional<std::filesystem::path>& plugin_root,
                              const loaded_changelog& loaded) {
  changelog_status status;
  if (plugin_root) status.path = *plugin_root / "CHANGELOG.md";
  status.problem = loaded.problem;
  status.found = loaded.read;
  status.release_count = loaded.entries.size();
  return status;
}

}  // namespace

status_report gather_status(const status_inputs& inputs) {
  const vyr_environment& environment = inputs.environment;
  if (!environment.home.path) throw status_home_error(environment.home.problem);
  std::optional<hook_payload> payload;
  if (inputs.session_id) payload = hook_payload{*inputs.session_id, false};
  const hook_facts facts = gather_facts(environment, payload, fact_scope::everything);

  status_report report;
  report.home = *environment.home.path;
  report.home_problem = home_problem_of(report.home);
  report.stamped_version = stamped_version();
  report.version = facts.version;
  report.version_overridden = facts.version_overridden;
  report.version_problem = version_problem(report.version);
  report.echo_commune = facts.echo_commune;
  report.sentinel = sentinel_of(report.home, facts.sentinel.value());
  report.prepared = facts.prepared;
  report.changelog = changelog_of(environment.plugin_root, facts.changelog.value());
  if (facts.perches) report.perches = *facts.perches;
  report.perch_problem = facts.perch_problem;
  if (inputs.session_id) report.decision = decide(facts);
  return report;
}

}  // namespace vyr
