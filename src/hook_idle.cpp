#include "hook_idle.hpp"

#include <exception>
#include <optional>
#include <string>

#include "atomic_file.hpp"
#include "file_lock.hpp"
#include "hook_decision.hpp"
#include "hook_facts.hpp"
#include "hook_payload.hpp"
#include "notice_commit.hpp"
#include "perch.hpp"
#include "semver.hpp"
#include "sentinel.hpp"
#include "version_changelog.hpp"

namespace vyr {
namespace {

// A first install's sentinel skips the flush to disk: after a power loss a missing or damaged
// sentinel counts as a first install again, which brings no notice and loses none.
constexpr flush_policy hook_sentinel_flush = flush_policy::no_flush;

hook_report report_nothing(const hook_decision& decision) {
  hook_report report{decision.reason, {}};
  if (decision.diagnostic) report.diagnostics.push_back(*decision.diagnostic);
  return report;
}

// The notice a decision to add one puts into the spool, from what the decision found in the
// changelog.
std::string notice_block(const hook_decision& decision) {
  if (decision.action() != hook_action::add_notice) return {};
  return version_changelog_block(*parse_semver(*decision.from_version),
                                 *parse_semver(*decision.to_version),
                                 move_facts{.step_count = decision.step_count.value_or(1),
                                            .from_date = decision.from_date,
                                            .to_date = decision.to_date});
}

// Whether two readings of the sentinel are of the same file with the same record.
bool same_reading(const sentinel_reading& a, const sentinel_reading& b) {
  return a.what == b.what && a.record == b.record && a.info.st_dev == b.info.st_dev &&
         a.info.st_ino == b.info.st_ino && a.info.st_mtim.tv_sec == b.info.st_mtim.tv_sec &&
         a.info.st_mtim.tv_nsec == b.info.st_mtim.tv_nsec;
}

// Carries out a decision to change something, under the sentinel lock. There a killed run's
// prepared sentinel is settled first, which only a run that may write its spool can do. A
// decision made before the lock holds only for the sentinel it was made on: when settling or
// another run changed that, or a prepared sentinel was waiting, the facts are gathered and the
// decision made again.
hook_report carry_out(const hook_inputs& inputs, hook_facts facts, hook_decision decision) {
  const std::filesystem::path home = *facts.home.path;
  std::string block = notice_block(decision);

  std::optional<exclusive_file_lock> lock;
  try {
    lock.emplace(sentinel_lock_path(home), inputs.lock_wait);
  } catch (const lock_timeout& busy) {
    return {hook_reason::lock_busy, {std::string(busy.what()) + "; nothing done"}};
  } catch (const std::exception& error) {
    return {hook_reason::failed, {std::string(error.what()) + "; nothing done"}};
  }
  if (leftovers_settled settled = settle_prepared_sentinel(home); settled.blocked) {
    return {hook_reason::failed, std::move(settled.diagnostics)};
  }
  const std::filesystem::path sentinel = sentinel_path(home);
  const sentinel_reading seen = interpret_sentinel_read(sentinel, read_sentinel_file(sentinel));
  if (decision.action() == hook_action::settle_first || !same_reading(seen, *facts.sentinel)) {
    facts = gather_facts(inputs.environment, std::move(facts.payload), fact_scope::decision);
    decision = decide(facts);
    block = notice_block(decision);
  }

  switch (decision.action()) {
    case hook_action::nothing:
      return report_nothing(decision);
    case hook_action::settle_first:
      // Only a writer that ignores the lock can have prepared one since.
      return {hook_reason::failed,
              {"a prepared sentinel appeared at " + prepared_sentinel_path(sentinel).string() +
               " while this run held the sentinel lock; nothing done"}};
    case hook_action::record_version:
      write_sentinel(sentinel, facts.version, hook_sentinel_flush);
      return {decision.reason, {}};
    case hook_action::add_notice:
      break;
  }
  hook_report result{decision.reason, {}};
  if (facts.changelog && facts.changelog->problem) {
    result.diagnostics.push_back(*facts.changelog->problem);
  }
  notice_delivery delivery = deliver_version_change_notice(
      home, vyrery_path(home) / *decision.perch, facts.sentinel->record, facts.version, block);
  for (std::string& line : delivery.diagnostics) result.diagnostics.push_back(std::move(line));
  // The sentinel stays behind a notice that was not written, so the notice comes on a later run.
  if (delivery.what == notice_delivery::result::not_delivered) {
    result.reason = hook_reason::failed;
  }
  return result;
}

hook_report run(const hook_inputs& inputs) {
  hook_facts facts =
      gather_facts(inputs.environment, parse_hook_payload(inputs.payload), fact_scope::decision);
  hook_decision decision = decide(facts);
  if (decision.action() == hook_action::nothing) return report_nothing(decision);
  return carry_out(inputs, std::move(facts), std::move(decision));
}

}  // namespace

hook_report run_hook_idle(const hook_inputs& inputs) noexcept {
  try {
    return run(inputs);
  } catch (const std::exception& error) {
    try {
      return {hook_reason::failed, {error.what()}};
    } catch (...) {
    }
  } catch (...) {
  }
  return hook_report{};
}

}  // namespace vyr
