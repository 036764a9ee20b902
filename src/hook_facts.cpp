#include "hook_facts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "home_file.hpp"
#include "notice_commit.hpp"
#include "perch.hpp"
#include "sentinel.hpp"
#include "spool.hpp"

namespace vyr {

hook_facts gather_facts(const vyr_environment& environment, std::optional<hook_payload> payload,
                        fact_scope scope) {
  const bool everything = scope == fact_scope::everything;
  hook_facts facts;
  facts.echo_commune = environment.echo_commune;
  facts.payload = std::move(payload);
  facts.home = environment.home;
  facts.version = environment.override_version.value_or(std::string(stamped_version()));
  facts.version_overridden = environment.override_version.has_value();
  if (!facts.home.path || (!everything && facts.echo_commune)) return facts;
  const std::filesystem::path& home = *facts.home.path;

  const std::filesystem::path sentinel = sentinel_path(home);
  facts.sentinel = interpret_sentinel_read(sentinel, read_sentinel_file(sentinel));
  // One look on every run: a killed run's prepared sentinel must be settled before anything is
  // decided, or a later run could roll it forward over a newer sentinel.
  struct stat prepared;
  facts.prepared_found =
      ::lstat(prepared_sentinel_path(sentinel).c_str(), &prepared) == 0 || errno != ENOENT;
  if (everything && facts.prepared_found) {
    facts.prepared = assess_prepared_sentinel(home);
    facts.prepared_found = facts.prepared.has_value();
  }
  // Most runs find the sentinel up to date, and then no perch can change anything: the cost of
  // such a run does not grow with the perches or the changelog.
  if (!everything && settled_before_perches(facts)) return facts;

  try {
    facts.perches = list_perches(vyrery_path(home));
  } catch (const std::system_error& error) {
    facts.perch_problem = error.what();
  }
  // What the hook would refuse under the lock, known from lstat and the permission bits alone, so
  // that a report sees it as the decision does.
  const std::filesystem::path lock = sentinel_lock_path(home);
  facts.lock_refusal = not_regular_file(lock);
  if (!facts.lock_refusal && ::faccessat(AT_FDCWD, lock.c_str(), R_OK | W_OK, AT_EACCESS) != 0 &&
      errno != ENOENT) {
    facts.lock_refusal = lock.string() + " cannot be opened for writing: " + std::strerror(errno);
  }
  if (facts.perches && facts.payload && facts.payload->session_id) {
    if (const perch_listing* perch = perch_of_session(*facts.perches, *facts.payload->session_id)) {
      facts.spool_refusal = unusable_spool_file(spool_of_perch(home, perch->name));
    }
  }
  // The changelog is read before the lock is taken, by every run that may take it.
  if (everything || decide(facts).action() != hook_action::nothing) {
    facts.changelog = load_changelog(environment.plugin_root);
  }
  return facts;
}

}  // namespace vyr
