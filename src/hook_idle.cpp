#include "hook_idle.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>

#include "atomic_file.hpp"
#include "changelog.hpp"
#include "diagnostic.hpp"
#include "file_lock.hpp"
#include "file_read.hpp"
#include "hook_payload.hpp"
#include "notice_commit.hpp"
#include "perch.hpp"
#include "qmx_home.hpp"
#include "semver.hpp"
#include "sentinel.hpp"
#include "tool_version.hpp"
#include "version_changelog.hpp"

namespace vyr {
namespace {

// A first install's sentinel skips the flush to disk: after a power loss a missing or damaged
// sentinel counts as a first install again, which brings no notice and loses none.
constexpr flush_policy hook_sentinel_flush = flush_policy::no_flush;

hook_report report(hook_outcome outcome, std::string diagnostic = {}) {
  hook_report result{outcome, {}};
  if (!diagnostic.empty()) result.diagnostics.push_back(std::move(diagnostic));
  return result;
}

// The part of the run that holds the sentinel lock: read the sentinel again, since another run
// may have rewritten it meanwhile, then act on what it records.
hook_report update_under_lock(const hook_inputs& inputs, const std::filesystem::path& home,
                              const std::filesystem::path& perch, const std::string& current,
                              const semver& current_version) {
  const std::filesystem::path sentinel = sentinel_path(home);
  std::optional<exclusive_file_lock> lock;
  try {
    lock.emplace(sentinel_lock_path(home), inputs.lock_wait);
  } catch (const lock_timeout& busy) {
    return report(hook_outcome::lock_busy, std::string(busy.what()) + "; nothing done");
  } catch (const std::exception& error) {
    return report(hook_outcome::failed, std::string(error.what()) + "; nothing done");
  }
  // What killed runs left: temporary files, and a prepared sentinel to roll forward or discard.
  if (leftovers_settled settled = settle_leftovers(home); settled.blocked) {
    return hook_report{hook_outcome::failed, std::move(settled.diagnostics)};
  }

  const sentinel_reading seen = interpret_sentinel_read(sentinel, read_sentinel_file(sentinel));
  switch (seen.what) {
    case sentinel_reading::state::unreadable:
      // What it records is unknown: replacing it would lose that version and its notice.
      return report(hook_outcome::sentinel_unreadable, seen.problem);
    case sentinel_reading::state::first_install:
      write_sentinel(sentinel, current, hook_sentinel_flush);
      return report(hook_outcome::sentinel_initialised);
    case sentinel_reading::state::recorded:
      break;
  }
  const std::string& old_version = seen.record.version;
  if (old_version == current) return report(hook_outcome::up_to_date);

  hook_report result;
  loaded_changelog changelog = load_changelog(inputs.plugin_root);
  if (changelog.problem) result.diagnostics.push_back(*changelog.problem);
  const std::string block =
      version_changelog_block(*parse_semver(old_version), current_version, changelog.entries);

  notice_delivery delivery =
      deliver_version_change_notice(home, perch, old_version, current, block);
  for (std::string& line : delivery.diagnostics) result.diagnostics.push_back(std::move(line));
  // The sentinel stays behind a notice that was not written, so the notice comes on a later run.
  result.outcome = delivery.what == notice_delivery::result::not_delivered
                       ? hook_outcome::failed
                       : hook_outcome::notice_emitted;
  return result;
}

// The version this run compares with the sentinel, or why none can be used.
std::optional<semver> usable_version(const std::string& current, const hook_inputs& inputs,
                                     std::string& problem) {
  std::optional<semver> version = parse_semver(current);
  if (!version) {
    problem = "version '" + current + "' is not valid semver; nothing done";
  } else if (!sentinel_can_record(current)) {
    // Recorded, it would make a sentinel the next run cannot read back. The long value comes
    // last, so the reason stays readable.
    problem = std::string(inputs.override_version ? "QMX_OVERRIDE_PKG_VERSION ignored"
                                                  : "version ignored") +
              ": it is " + std::to_string(current.size()) +
              " bytes long, too long for the 64 KiB a sentinel may hold; nothing done; version '" +
              current + "'";
    version.reset();
  }
  return version;
}

hook_report run(const hook_inputs& inputs) {
  const std::optional<hook_payload> payload = parse_hook_payload(inputs.payload);
  if (!payload) {
    return report(hook_outcome::malformed_payload,
                  "hook payload is not a JSON object with a string session_id and, if present, a "
                  "boolean stop_hook_active; nothing done");
  }
  if (payload->stop_hook_active) return report(hook_outcome::stop_hook_active);
  if (!inputs.qmx_home) {
    return report(hook_outcome::no_home, "neither QMX_HOME nor HOME is set; nothing done");
  }
  const std::filesystem::path& home = *inputs.qmx_home;

  const std::string current = inputs.override_version.value_or(std::string(stamped_version()));
  std::string problem;
  const std::optional<semver> current_version = usable_version(current, inputs, problem);
  if (!current_version) return report(hook_outcome::invalid_version, std::move(problem));

  // Most runs find the sentinel up to date, and then no perch can change anything: settle that
  // without the lock and before looking at any perch, so the cost does not grow with their count.
  if (read_sentinel_version(sentinel_path(home)) == current) {
    return report(hook_outcome::up_to_date);
  }

  const std::optional<std::filesystem::path> perch =
      find_perch(vyrery_path(home), payload->session_id);
  if (!perch) return report(hook_outcome::no_perch);
  return update_under_lock(inputs, home, *perch, current, *current_version);
}

}  // namespace

hook_report run_hook_idle(const hook_inputs& inputs) noexcept {
  try {
    return run(inputs);
  } catch (const std::exception& error) {
    try {
      return report(hook_outcome::failed, error.what());
    } catch (...) {
    }
  } catch (...) {
  }
  return hook_report{};
}

int hook_idle_command() noexcept {
  try {
    if (const char* echo = std::getenv("VYR_ECHO_COMMUNE");
        echo != nullptr && std::strcmp(echo, "1") == 0) {
      return 0;
    }
    const bounded_read payload = read_stream(STDIN_FILENO, hook_payload_size_limit);
    if (payload.status == read_status::too_large) {
      print_diagnostic("hook payload is larger than 1 MiB; nothing done");
      return 0;
    }
    if (payload.status != read_status::ok) {
      print_diagnostic(std::string("cannot read the hook payload: ") +
                       std::strerror(payload.error) + "; nothing done");
      return 0;
    }
    const hook_inputs inputs{
        .payload = payload.content,
        .qmx_home = qmx_home_from_environment(),
        .plugin_root = plugin_root_from_environment(),
        .override_version = override_version_from_environment(),
    };
    for (const std::string& diagnostic : run_hook_idle(inputs).diagnostics) {
      print_diagnostic(diagnostic);
    }
  } catch (...) {
    print_diagnostic("hook-idle stopped by an unexpected error; nothing more done");
  }
  return 0;
}

}  // namespace vyr
