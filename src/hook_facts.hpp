#pragma once

#include <optional>
#include <string>
#include <vector>

#include "changelog.hpp"
#include "environment.hpp"
#include "hook_payload.hpp"
#include "perch.hpp"
#include "sentinel.hpp"

namespace vyr {

// What the next hook run does with the notice the sentinel records as pending, from what the home
// shows now, without reading any spool.
struct pending_plan {
  enum class step {
    complete,  // into its perch's spool unless that holds its key already, then cleared
    redirect,  // its perch is gone: into the run's own perch instead, then cleared
    wait,      // its perch is gone and the run has none: kept for a run that has one
    keep,      // its spool cannot be used: kept, with one line, until it can
  } what = step::complete;
  std::string perch;                   // the perch it goes to (or, waiting, the one it named)
  std::optional<std::string> problem;  // with keep: why
};

// Everything a run of the hook decides from. What a run did not need to look at stays absent.
struct hook_facts {
  bool echo_commune = false;
  std::optional<hook_payload> payload;  // absent when the payload is unusable
  home_resolution home;
  std::string version;  // the version the hook runs as
  bool version_overridden = false;
  std::optional<sentinel_reading> sentinel;
  std::optional<std::vector<perch_listing>> perches;
  std::optional<std::string> perch_problem;     // why `vyrery` could not be listed
  std::optional<std::string> lock_refusal;      // why the home's lock file cannot be used
  std::optional<std::string> sentinel_refusal;  // why the sentinel cannot be replaced
  std::optional<std::string> spool_refusal;     // why the session's spool cannot be used
  std::optional<pending_plan> pending;          // when the sentinel records a pending notice
  std::optional<loaded_changelog> changelog;

  // The ready perch of the payload's session, when the perches were listed and it has one.
  const perch_listing* own_perch() const;
};

// How much of the home to look at.
enum class fact_scope {
  decision,    // only what the hook's run needs
  everything,  // every fact, for a report
};

// The facts a run looks at before it may take the lock: the environment, the payload and the
// sentinel. Reads only.
hook_facts peek_facts(const vyr_environment& environment, std::optional<hook_payload> payload,
                      fact_scope scope);

// The rest: the perches, the lock file, the sentinel and the session's spool (as file kinds, and
// whether the sentinel can be replaced), the pending
// notice's plan and the changelog. Reads only, takes no lock.
void gather_rest(hook_facts& facts, const vyr_environment& environment);

// The sentinel read again, and its pending notice planned again: what a run does once it holds the
// lock, since another run may have changed the sentinel meanwhile.
void read_sentinel_again(hook_facts& facts);

}  // namespace vyr
