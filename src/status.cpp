#include "status.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "changelog.hpp"
#include "file_read.hpp"
#include "prepared_sentinel_status.hpp"
#include "qmx_home.hpp"
#include "semver.hpp"
#include "sentinel.hpp"
#include "tool_version.hpp"
#include "unique_fd.hpp"

namespace vyr {
namespace {

void require_readable_home(const std::optional<std::filesystem::path>& home) {
  if (!home) throw status_home_error("neither QMX_HOME nor HOME is set");
  const unique_fd fd(::open(home->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    throw status_home_error("cannot read home " + home->string() + ": " + std::strerror(errno));
  }
}

// The sentinel as the hook reads it: through the same bounded read and parser, so whatever the
// hook cannot use is malformed or unreadable here too.
sentinel_status sentinel_of(const std::filesystem::path& home) {
  sentinel_status status;
  status.path = sentinel_path(home);
  const bounded_read read = read_sentinel_file(status.path);
  switch (read.status) {
    case read_status::ok:
      status.version = parse_sentinel(read.content);
      status.state = status.version ? sentinel_state::recorded : sentinel_state::malformed;
      if (!status.version) status.problem = "not a JSON object with a SemVer \"version\" string";
      break;
    case read_status::missing:
      status.state = sentinel_state::missing;
      break;
    case read_status::too_large:
      status.state = sentinel_state::unreadable;
      status.problem = "larger than " + std::to_string(sentinel_size_limit) + " bytes";
      break;
    case read_status::not_regular:
      status.state = sentinel_state::unreadable;
      status.problem = "not a regular file";
      break;
    case read_status::failed:
      status.state = sentinel_state::unreadable;
      status.problem = std::strerror(read.error);
      break;
  }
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

hook_decision decide(const status_inputs& inputs, const status_report& report,
                     const std::vector<changelog_entry>& changelog) {
  hook_decision decision;
  decision.session_id = *inputs.session_id;
  auto stop = [&](const char* reason, std::string message) {
    decision.action = hook_action::nothing;
    decision.reason = reason;
    decision.message = "would do nothing: " + std::move(message);
    return decision;
  };

  // The checks come in the order the hook makes them; the first that stops it is the answer.
  if (report.echo_commune) return stop("echo_commune", "VYR_ECHO_COMMUNE is 1");

  const std::optional<semver> current = parse_semver(report.version);
  if (!current) return stop("invalid_version", "version '" + report.version + "' is not SemVer");
  if (!sentinel_can_record(report.version)) {
    return stop("invalid_version", "version is " + std::to_string(report.version.size()) +
                                       " bytes long, too long for a sentinel to hold");
  }

  if (report.sentinel.version == report.version) {
    return stop("up_to_date", "the sentinel already records " + report.version);
  }

  std::optional<std::filesystem::path> perch;
  try {
    perch = find_perch(vyrery_path(report.home), decision.session_id);
  } catch (const std::system_error& error) {
    return stop("perch_scan_failed", error.what());
  }
  if (!perch) {
    return stop("no_perch", "no perch is ready for session '" + decision.session_id + "'");
  }
  decision.perch = perch->filename().string();

  // Under the lock the hook first settles what a killed run prepared.
  sentinel_status sentinel = report.sentinel;
  if (const prepared_sentinel* settling = prepared_sentinel_that_decides(report.prepared)) {
    if (settling->what == prepared_sentinel::fate::undecided) {
      return stop("prepared_sentinel_kept",
                  "a prepared sentinel is kept, as its spool cannot be "
                  "read (" +
                      settling->problem + ")");
    }
    if (settling->record->version == report.version) {
      decision.action = hook_action::record_version;
      decision.reason = "prepared_sentinel_committed";
      decision.message = "would roll the prepared sentinel forward to record " + report.version +
                         ": its notice is already in perch " + *settling->perch;
      return decision;
    }
    sentinel.state = sentinel_state::recorded;
    sentinel.version = settling->record->version;
  }

  decision.action = hook_action::record_version;
  switch (sentinel.state) {
    case sentinel_state::missing:
      decision.reason = "first_install";
      decision.message = "would record " + report.version + " in a new sentinel, with no notice";
      return decision;
    case sentinel_state::malformed:
      decision.reason = "malformed_sentinel";
      decision.message =
          "would replace the malformed sentinel with " + report.version + ", with no notice";
      return decision;
    case sentinel_state::unreadable:
      // What it records is unknown, so the hook leaves it rather than lose that version.
      return stop("unreadable_sentinel", "the sentinel cannot be read (" +
                                             sentinel.problem.value_or("unknown error") +
                                             ") and is left as it is");
    case sentinel_state::recorded:
      break;
  }

  const semver old_version = *parse_semver(*sentinel.version);
  const std::size_t steps = count_steps(changelog, old_version, *current);
  decision.action = hook_action::add_notice;
  decision.reason = "version_changed";
  decision.from_version = sentinel.version;
  decision.to_version = report.version;
  decision.step_count = steps;
  decision.message = "would add a notice to perch " + *decision.perch + ": " + *sentinel.version +
                     " → " + report.version + ", " + std::to_string(steps) +
                     (steps == 1 ? " step" : " steps");
  return decision;
}

}  // namespace

status_report gather_status(const status_inputs& inputs) {
  require_readable_home(inputs.qmx_home);

  status_report report;
  report.home = *inputs.qmx_home;
  report.stamped_version = stamped_version();
  report.version = inputs.override_version.value_or(report.stamped_version);
  report.version_overridden = inputs.override_version.has_value();
  report.version_valid = is_semver(report.version);
  report.echo_commune = inputs.echo_commune;
  report.sentinel = sentinel_of(report.home);
  report.prepared = prepared_sentinels_for_status(report.home);

  const loaded_changelog changelog = load_changelog(inputs.plugin_root);
  report.changelog = changelog_of(inputs.plugin_root, changelog);

  try {
    report.perches = list_perches(vyrery_path(report.home));
  } catch (const std::system_error& error) {
    report.perch_problem = error.what();
  }
  if (inputs.session_id) report.decision = decide(inputs, report, changelog.entries);
  return report;
}

}  // namespace vyr
