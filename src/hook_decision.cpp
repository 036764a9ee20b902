/*
 * Turns the facts of one hook run into an outcome with a reason, a message and at times a
 * diagnostic, without touching any file. The checks go in stages over the same hook_facts:
 * decide_before_lock needs what peek_facts fills, decide_on_lock what gather_rest adds, and
 * decide_on_pending and decide the sentinel as read under the lock. An absent result from the
 * first three lets the run go on, while decide settles it. The order matters, since later stages
 * unwrap facts that earlier ones have shown to be there.
 */
#include "hook_decision.hpp"

#include "semver.hpp"
#include "version_changelog.hpp"

namespace vyr {
namespace {

constexpr const char* payload_problem =
    "hook payload is not a JSON object whose session_id, if present, is a string and whose "
    "stop_hook_active, if present, is a boolean";

// Takes the decision by value, so a session or perch already set in it is kept. Without `tell` the
// diagnostic stays as it came, so the hook is silent unless the caller sets one.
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
    // The text is appended to a sentence, hence the leading separator: two problem perches give ";
    // skipped perch 'a' (x), perch 'b' (y)", and none gives an empty string.
    skipped += skipped.empty() ? "; skipped perch " : ", perch ";
    skipped += "'" + perch.name + "' (" + *perch.problem + ")";
  }
  return skipped;
}

// The step count and dates the changelog gives the move from `from` to `to`.
move_facts move_of(const hook_facts& facts, const std::string& from, const std::string& to) {
  const release_headings none;
  // Both versions must parse, as the results are dereferenced unchecked. Without a changelog the
  // move is worked out from an empty list of headings.
  return facts_of_move(facts.changelog ? facts.changelog->entries : none, *parse_semver(from),
                       *parse_semver(to));
}

// The decision to add a notice, with the step count and dates the changelog gives the move.
hook_decision notice_decision(hook_decision decision, const hook_facts& facts,
                              const std::string& seen_version, const std::string& perch) {
  const move_facts move = move_of(facts, seen_version, facts.version);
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

// A decision for the payload's session, which carries it.
hook_decision for_session(const hook_facts& facts) {
  hook_decision decision;
  if (facts.payload) decision.session_id = facts.payload->session_id;
  return decision;
}

// A run that cannot tell its perch, or has none: it does nothing. Absent when it has one.
std::optional<hook_decision> perch_decision(const hook_facts& facts) {
  // Comes first because gather_rest leaves `perches` absent when listing fails, and the value()
  // below would then throw.
  if (facts.perch_problem) {
    return nothing(for_session(facts), hook_reason::perch_scan_failed, *facts.perch_problem, true);
  }
  if (facts.own_perch() != nullptr) return std::nullopt;
  const std::string skipped = skipped_perches(facts.perches.value());
  // Worth telling only when a perch was skipped, since that one might have been the session's. A
  // session that simply has no perch ends silently.
  return nothing(
      for_session(facts), hook_reason::no_perch,
      "no perch is ready for session '" + facts.payload->session_id.value() + "'" + skipped,
      !skipped.empty());
}

}  // namespace

// Each check clears the way for the next: the payload is there before its fields are read, and the
// home has a path before the sentinel is unwrapped, which peek_facts reads only then.
std::optional<hook_decision> decide_before_lock(const hook_facts& facts) {
  hook_decision decision = for_session(facts);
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
  if (std::optional<std::string> problem = version_problem(facts.version)) {
    decision = nothing(decision, hook_reason::invalid_version, *problem, true);
    // The long value comes last, so the reason stays readable.
    if (is_semver(facts.version)) *decision.diagnostic += "; version '" + facts.version + "'";
    return decision;
  }
  const sentinel_reading& sentinel = facts.sentinel.value();
  // A sentinel that records this version but still has a notice pending must not stop the run
  // here, or that notice would never be completed.
  if (sentinel.what == sentinel_reading::state::recorded && !sentinel.record.pending &&
      sentinel.record.version == facts.version) {
    return nothing(decision, hook_reason::up_to_date,
                   "the sentinel already records " + facts.version, false);
  }
  return std::nullopt;
}

std::optional<hook_decision> decide_on_lock(const hook_facts& facts) {
  // With no notice pending, a run without a perch has nothing to do under the lock.
  if (!facts.pending) {
    // With a notice pending the run goes on even without a perch of its own, because the notice
    // may be for another perch; decide asks for the perch again afterwards.
    if (std::optional<hook_decision> none = perch_decision(facts)) return none;
  }
  if (facts.lock_refusal) {
    return nothing(for_session(facts), hook_reason::unusable_lock,
                   "lock file " + *facts.lock_refusal, true);
  }
  if (facts.sentinel_refusal) {
    return nothing(for_session(facts), hook_reason::fixed_sentinel,
                   "sentinel " + *facts.sentinel_refusal, true);
  }
  return std::nullopt;
}

// Only a plan to keep the notice ends the run here; complete, redirect and wait give an absent
// result. plan_pending sets a plan only for a recorded sentinel with a pending notice, so the
// record can be dereferenced.
std::optional<hook_decision> decide_on_pending(const hook_facts& facts) {
  if (!facts.pending || facts.pending->what != pending_plan::step::keep) return std::nullopt;
  const sentinel_record& record = facts.sentinel.value().record;
  // This is the perch the plan chose: if the notice's own perch is gone and the run's spool is
  // unusable, it names the run's perch, not the one in the sentinel.
  const std::string notice = "the notice " + record.pending->from_version + " → " + record.version +
                             " pending for perch " + facts.pending->perch;
  const std::string problem = facts.pending->problem.value_or("its spool cannot be used");
  hook_decision decision = nothing(for_session(facts), hook_reason::pending_kept,
                                   notice + " is kept: " + problem, false);
  // Set by hand instead of through `tell`, which would end the line with "nothing done" rather
  // than say how the notice gets through.
  decision.diagnostic = notice + " is kept: " + problem +
                        "; every stop tries again, and vyr version-remind VERSION carries it";
  return decision;
}

hook_decision decide(const hook_facts& facts) {
  hook_decision decision = for_session(facts);
  const sentinel_reading& sentinel = facts.sentinel.value();
  using state = sentinel_reading::state;

  // Checked again because another run may have recorded this version while this one waited for the
  // lock. A pending notice is not looked at, as it has been dealt with by now.
  if (sentinel.what == state::recorded && sentinel.record.version == facts.version) {
    return nothing(decision, hook_reason::up_to_date,
                   "the sentinel already records " + facts.version, false);
  }
  if (std::optional<hook_decision> none = perch_decision(facts)) return *none;
  // Not null here: perch_decision has just returned absent, which it does only when the session
  // has a perch.
  const perch_listing* perch = facts.own_perch();
  decision.perch = perch->name;

  if (sentinel.what == state::unreadable) {
    // What it records is unknown, so the hook leaves it rather than lose that version.
    decision = nothing(
        decision, hook_reason::unreadable_sentinel,
        "the sentinel cannot be read (" + sentinel.summary + ") and is left as it is", false);
    decision.diagnostic = sentinel.problem;
    return decision;
  }
  // Stands before the missing and malformed cases, so an unusable spool leaves the sentinel alone
  // even when no notice would be written.
  if (facts.spool_refusal) {
    return nothing(decision, hook_reason::unusable_spool, *facts.spool_refusal, true);
  }
  // Neither a missing nor a malformed sentinel gives a version to move from, so the from, to and
  // step fields stay absent.
  if (sentinel.what == state::missing) {
    decision.reason = hook_reason::first_install;
    decision.message = "would record " + facts.version + " in a new sentinel, with no notice";
    return decision;
  }
  if (sentinel.what == state::malformed) {
    decision.reason = hook_reason::malformed_sentinel;
    decision.message =
        "would replace the malformed sentinel with " + facts.version + ", with no notice";
    return decision;
  }
  // Versions were compared for equality only, so a recorded version higher than the running one
  // leads to a notice too. The perch's name belongs to `facts`, so moving the decision does not
  // disturb it.
  return notice_decision(std::move(decision), facts, sentinel.record.version, perch->name);
}

std::string notice_block(const hook_facts& facts, const std::string& from, const std::string& to) {
  return version_changelog_block(*parse_semver(from), *parse_semver(to), move_of(facts, from, to));
}

// Only for a decision made by notice_decision: with any other, the versions and step count are
// absent and value() throws.
std::string notice_block(const hook_decision& decision) {
  return version_changelog_block(*parse_semver(decision.from_version.value()),
                                 *parse_semver(decision.to_version.value()),
                                 move_facts{.step_count = decision.step_count.value(),
                                            .from_date = decision.from_date,
                                            .to_date = decision.to_date});
}

}  // namespace vyr
