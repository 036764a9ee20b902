#include "hook_facts.hpp"

#include "atomic_file.hpp"
#include "home_file.hpp"
#include "notice_commit.hpp"
#include "spool.hpp"

namespace vyr {
namespace {

// What becomes of the notice `pending`, for a run whose own perch is `own`.
pending_plan plan_for(const std::filesystem::path& home, const pending_notice& pending,
                      const perch_listing* own) {
  using step = pending_plan::step;
  pending_plan plan{step::complete, pending.perch, std::nullopt};
  if (perch_is_gone(home, pending.perch)) {
    if (own == nullptr) return {step::wait, pending.perch, std::nullopt};
    plan = {step::redirect, own->name, std::nullopt};
  }
  if (std::optional<std::string> refusal = unusable_spool_file(spool_of_perch(home, plan.perch))) {
    return {step::keep, plan.perch, std::move(refusal)};
  }
  return plan;
}

// The plan for the notice the sentinel in `facts` records as pending, if it records one.
void plan_pending(hook_facts& facts) {
  facts.pending.reset();
  const sentinel_reading& sentinel = facts.sentinel.value();
  if (sentinel.what == sentinel_reading::state::recorded && sentinel.record.pending) {
    facts.pending = plan_for(facts.home.path.value(), *sentinel.record.pending, facts.own_perch());
  }
}

}  // namespace

const perch_listing* hook_facts::own_perch() const {
  if (!perches || !payload || !payload->session_id) return nullptr;
  return perch_of_session(*perches, *payload->session_id);
}

hook_facts peek_facts(const vyr_environment& environment, std::optional<hook_payload> payload,
                      fact_scope scope) {
  hook_facts facts;
  facts.echo_commune = environment.echo_commune;
  facts.payload = std::move(payload);
  facts.home = environment.home;
  facts.version = environment.override_version.value_or(std::string(stamped_version()));
  facts.version_overridden = environment.override_version.has_value();
  if (!facts.home.path || (scope == fact_scope::decision && facts.echo_commune)) return facts;
  facts.sentinel = read_home_sentinel(*facts.home.path);
  return facts;
}

void gather_rest(hook_facts& facts, const vyr_environment& environment) {
  const std::filesystem::path& home = facts.home.path.value();
  try {
    facts.perches = list_perches(vyrery_path(home));
  } catch (const std::exception& error) {
    // A listing that fails is a fact like any other: the decision names it.
    facts.perch_problem = error.what();
  }
  // What taking the lock would refuse, known from lstat and the permission bits alone.
  const std::filesystem::path lock = sentinel_lock_path(home);
  facts.lock_refusal = not_regular_file(lock);
  if (!facts.lock_refusal) facts.lock_refusal = not_writable(lock);
  if (const std::filesystem::path sentinel = sentinel_path(home); is_mount_point(sentinel)) {
    facts.sentinel_refusal = sentinel.string() + ": " + std::string(mount_point_reason);
  }
  if (const perch_listing* own = facts.own_perch()) {
    facts.spool_refusal = unusable_spool_file(spool_of_perch(home, own->name));
  }
  plan_pending(facts);
  facts.changelog = load_changelog(environment.plugin_root);
}

void read_sentinel_again(hook_facts& facts) {
  facts.sentinel = read_home_sentinel(facts.home.path.value());
  plan_pending(facts);
}

}  // namespace vyr
