#include "hook_decision.hpp"

#include "semver.hpp"

namespace vyr {
namespace {

constexpr const char* payload_problem =
    "hook payload is not a JSON object whose session_id, if present, is a string and whose "
    "stop_hook_active, if present, is a boolean";

hook_decision nothing(hook_decision decision, hook_reason reason, const std::string& why,
                      bool tell) {
  decision.reason = reason;
  decision.message = "would do nothing: " + why;
  if (tell) decision.diagnostic = why + "; nothing done";
  return decision;
}

// The perches skipped because their session or readiness could not be told.
std::string skipped_perches(const std::vector<perch_listing>& perches) {
  std::string skipped;
  for (const perch_listing& perch : perches) {
    if (!perch.problem) continue;
    skipped += skipped.empty() ? "; skipped perch " : ", perch ";
    skipped += "'" + perch.name + "' (" + *perch.problem + ")";
  }
  return skipped;
}

// The decision to add a notice, with the step count and dates the changelog gives the move. The
// changelog is walked once, here: the notice takes its count and dates from the decision.
hook_decision notice_decision(hook_decision decision, const hook_facts& facts,
                              const std::string& seen_version, const std::string& perch) {
  const release_headings none;
  const move_facts move = facts_of_move(facts.changelog ? facts.changelog->entries : none,
                                        *parse_semver(seen_version), *parse_semver(facts.version));
  const std::size_t steps = move.step_count;
  decision.reason = hook_reason::version_changed;
  decision.from_version = seen_version;
  decision.to_version = facts.version;
  decision.step_count = steps;
  if (move.from_date) decision.from_date = std::string(*move.from_date);
  if (move.to_date) decision.to_date = std::string(*move.to_date);
  decision.message = "would add a notice to perch " + perch + ": " + seen_version + " → " +
                     facts.version + ", " + std::to_string(steps) +
                     (steps == 1 ? " step" : " steps");
  return decision;
}

// The checks that settle a run before any perch is looked at, in the hook's order: the guards,
// the home, the version, and a sentinel that already records the version. Absent when the run
// goes on to the perches.
std::optional<hook_decision> decision_before_perches(const hook_facts& facts) {
  hook_decision decision;
  if (facts.payload) decision.session_id = facts.payload->session_id;

  if (facts.echo_commune)
    return nothing(decision, hook_reason::echo_commune, "VYR_ECHO_COMMUNE is 1", false);
  if (!facts.payload)
    return nothing(decision, hook_reason::malformed_payload, payload_problem, true);
  if (facts.payload->stop_hook_active) {
    return nothing(decision, hook_reason::stop_hook_active,
                   "the payload's stop_hook_active is true", false);
  }
  if (!facts.payload->session_id) {
    return nothing(decision, hook_reason::no_perch, "the payload names no session, so no perch",
                   false);
  }
  if (!facts.home.path) return nothing(decision, hook_reason::no_home, facts.home.problem, true);
  if (std::string problem = version_problem(facts.version); !problem.empty()) {
    decision = nothing(decision, hook_reason::invalid_version, problem, true);
    // The long value comes last, so the reason stays readable.
    if (is_semver(facts.version)) *decision.diagnostic += "; version '" + facts.version + "'";
    return decision;
  }
  // The prepared sentinel is settled first, and what the sentinel records then is not known
  // before; a report, which knows what settling would do, decides on from there.
  if (facts.prepared_found && !facts.prepared) {
    decision.reason = hook_reason::prepared_sentinel;
    decision.message =
        "would first settle the prepared sentinel a killed run left, then decide again";
    return decision;
  }
  const sentinel_reading& sentinel = facts.sentinel.value();
  if (!facts.prepared_found && sentinel.what == sentinel_reading::state::recorded &&
      sentinel.record.version == facts.version) {
    return nothing(decision, hook_reason::up_to_date,
                   "the sentinel already records " + facts.version, false);
  }
  return std::nullopt;
}

// The rest of the decision, once the perches count.
hook_decision decision_from_perches(const hook_facts& facts) {
  hook_decision decision;
  decision.session_id = facts.payload->session_id;
  const std::string& session = *decision.session_id;
  const sentinel_reading& sentinel = *facts.sentinel;
  using state = sentinel_reading::state;

  if (facts.perch_problem) {
    return nothing(decision, hook_reason::perch_scan_failed, *facts.perch_problem, true);
  }
  const std::vector<perch_listing>& perches = facts.perches.value();
  const perch_listing* perch = perch_of_session(perches, session);
  if (perch == nullptr) {
    const std::string skipped = skipped_perches(perches);
    return nothing(decision, hook_reason::no_perch,
                   "no perch is ready for session '" + session + "'" + skipped,
                   !skipped.empty());
  }
  decision.perch = perch->name;

  if (sentinel.what == state::unreadable) {
    // What it records is unknown, so the hook leaves it rather than lose that version.
    decision = nothing(
        decision, hook_reason::unreadable_sentinel,
        "the sentinel cannot be read (" + sentinel.summary + ") and is left as it is", false);
    decision.diagnostic = sentinel.problem;
    return decision;
  }
  if (facts.lock_refusal) {
    return nothing(decision, hook_reason::unusable_lock, "lock file " + *facts.lock_refusal, true);
  }
  if (facts.spool_refusal) {
    return nothing(decision, hook_reason::unusable_spool, *facts.spool_refusal, true);
  }

  // A report predicts what settling the prepared sentinel does, which the hook does first.
  const std::optional<prepared_sentinel>& prepared = facts.prepared;
  if (prepared && prepared->what == prepared_sentinel::state::unknown) {
    decision = nothing(
        decision, hook_reason::prepared_sentinel_kept,
        "a prepared sentinel is kept, as it cannot be settled (" + prepared->why + ")", false);
    decision.diagnostic = "prepared sentinel " + prepared->path.string() +
                          " kept: " + prepared->why + "; nothing done";
    return decision;
  }
  const bool rolled_forward = prepared && prepared->what == prepared_sentinel::state::committed;
  sentinel_reading rolled;
  if (rolled_forward) {
    rolled.what = state::recorded;
    rolled.record = *prepared->record;
  }
  const sentinel_reading& sentinel_then = rolled_forward ? rolled : sentinel;
  if (sentinel_then.what == state::recorded && sentinel_then.record.version == facts.version) {
    if (!rolled_forward) {
      return nothing(decision, hook_reason::up_to_date,
                     "the sentinel already records " + facts.version, false);
    }
    decision.reason = hook_reason::prepared_sentinel_committed;
    decision.message = "would roll the prepared sentinel forward to record " + facts.version +
                       ": its notice is already in perch " + *prepared->perch;
    return decision;
  }

  if (sentinel_then.what == state::missing) {
    decision.reason = hook_reason::first_install;
    decision.message = "would record " + facts.version + " in a new sentinel, with no notice";
    return decision;
  }
  if (sentinel_then.what == state::malformed) {
    decision.reason = hook_reason::malformed_sentinel;
    decision.message =
        "would replace the malformed sentinel with " + facts.version + ", with no notice";
    return decision;
  }

  return notice_decision(std::move(decision), facts, sentinel_then.record.version, perch->name);
}

}  // namespace

bool settled_before_perches(const hook_facts& facts) {
  return decision_before_perches(facts).has_value();
}

hook_decision decide(const hook_facts& facts) {
  if (std::optional<hook_decision> settled = decision_before_perches(facts)) return *settled;
  return decision_from_perches(facts);
}

}  // namespace vyr
