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
#include "perch.hpp"
#include "qmx_home.hpp"
#include "semver.hpp"
#include "sentinel.hpp"
#include "spool.hpp"
#include "sqlite.hpp"
#include "tool_version.hpp"
#include "version_changelog.hpp"

namespace vyr {
namespace {

// The hook's sentinel writes skip the flush to disk, which would cost every upgrade two disk
// syncs and guarantee nothing: the notice is committed durably first, and after a power loss an
// old sentinel finds its transition already recorded while a damaged one counts as a first
// install; neither brings a second notice or loses one.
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
  }
  // Every sentinel writer holds the lock, so temporary files found now are left by killed runs.
  remove_temporary_files(sentinel);

  const bounded_read read = read_sentinel_file(sentinel);
  const std::optional<std::string> seen =
      read.status == read_status::ok ? parse_sentinel(read.content) : std::nullopt;
  if (!seen) {
    write_sentinel(sentinel, current, hook_sentinel_flush);
    return report(hook_outcome::sentinel_initialised);
  }
  if (*seen == current) return report(hook_outcome::up_to_date);

  hook_report result;
  loaded_changelog changelog = load_changelog(inputs.plugin_root);
  if (changelog.problem) result.diagnostics.push_back(*changelog.problem);
  const std::string block =
      version_changelog_block(*parse_semver(*seen), current_version, changelog.entries);

  notice_emission emission;
  try {
    emission = emit_version_change_notice(perch / "spool.db",
                                          version_transition_key(*seen, current, read.info), block);
  } catch (const sqlite_error& error) {
    // The sentinel stays behind, so the notice comes on a later run.
    result.outcome = hook_outcome::failed;
    result.diagnostics.push_back("version-change notice " + *seen + " -> " + current +
                                 " not written, sentinel left as it was: " + error.what());
    return result;
  }
  write_sentinel(sentinel, current, hook_sentinel_flush);
  result.outcome = emission == notice_emission::inserted ? hook_outcome::notice_emitted
                                                         : hook_outcome::notice_already_present;
  return result;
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

  const std::optional<std::filesystem::path> perch =
      find_perch(vyrery_path(home), payload->session_id);
  if (!perch) return report(hook_outcome::no_perch);

  const std::string current = inputs.override_version.value_or(std::string(stamped_version()));
  const std::optional<semver> current_version = parse_semver(current);
  if (!current_version) {
    return report(hook_outcome::invalid_version,
                  "version '" + current + "' is not valid semver; nothing done");
  }

  // Most runs find the sentinel up to date: settle that without taking the lock.
  if (read_sentinel_version(sentinel_path(home)) == current) {
    return report(hook_outcome::up_to_date);
  }
  return update_under_lock(inputs, home, *perch, current, *current_version);
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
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

std::string version_transition_key(std::string_view old_version, std::string_view new_version,
                                   const struct stat& sentinel) {
  const long long mtime_ns =
      static_cast<long long>(sentinel.st_mtim.tv_sec) * 1'000'000'000LL + sentinel.st_mtim.tv_nsec;
  std::string key;
  key.append(old_version).append(" -> ").append(new_version);
  key.append(" @ ").append(std::to_string(sentinel.st_dev));
  key.append(":").append(std::to_string(sentinel.st_ino));
  key.append(":").append(std::to_string(mtime_ns));
  return key;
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
        .override_version = environment("QMX_OVERRIDE_PKG_VERSION"),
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
