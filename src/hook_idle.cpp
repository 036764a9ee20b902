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
#include "sentinel.hpp"

namespace vyr {
namespace {

// A first install's sentinel skips the flush to disk: after a power loss a missing or damaged
// sentinel counts as a first install again, which brings no notice and loses none.
constexpr flush_policy first_install_flush = flush_policy::no_flush;

hook_report report_nothing(const hook_decision& decision) {
  hook_report report{decision.reason, {}};
  if (decision.diagnostic) report.diagnostics.push_back(*decision.diagnostic);
  return report;
}

void append(std::vector<std::string>& lines, std::vector<std::string> more) {
  for (std::string& line : more) lines.push_back(std::move(line));
}

// Under the lock: completes the notice the sentinel records as pending, as its plan says. A
// report when the run stops there; absent when it goes on to decide, with the sentinel read again.
std::optional<hook_report> settle(hook_facts& facts, std::vector<std::string>& lines) {
  if (!facts.pending || facts.pending->what == pending_plan::step::wait) return std::nullopt;
  const sentinel_record record = facts.sentinel.value().record;
  notice_delivery delivery =
      complete_pending_notice(facts.home.path.value(), record, facts.pending->perch,
                              notice_block(facts, record.pending->from_version, record.version));
  append(lines, std::move(delivery.diagnostics));
  if (delivery.what != notice_delivery::result::delivered) {
    return hook_report{hook_reason::failed, std::move(lines)};
  }
  read_sentinel_again(facts);
  return std::nullopt;
}

// Under the lock: does what `decision` says.
hook_report act(const hook_facts& facts, const hook_decision& decision) {
  const std::filesystem::path& home = facts.home.path.value();
  switch (decision.action()) {
    case hook_action::nothing:
      return report_nothing(decision);
    case hook_action::record_version:
      static_cast<void>(write_sentinel(
          sentinel_path(home), {facts.version, new_write_id(), std::nullopt}, first_install_flush));
      return {decision.reason, {}};
    case hook_action::add_notice:
      break;
  }
  hook_report report{decision.reason, {}};
  if (facts.changelog && facts.changelog->problem) {
    report.diagnostics.push_back(*facts.changelog->problem);
  }
  const sentinel_record& seen = facts.sentinel.value().record;
  const std::string write_id = new_write_id();
  const sentinel_record next{facts.version, write_id,
                             pending_notice{version_transition_key(facts.version, write_id),
                                            seen.version, decision.perch.value()}};
  notice_delivery delivery = emit_notice(home, seen, next, notice_block(decision));
  append(report.diagnostics, std::move(delivery.diagnostics));
  // Not delivered: the sentinel as it was, or naming the notice for a later run to complete.
  if (delivery.what != notice_delivery::result::delivered) report.reason = hook_reason::failed;
  return report;
}

}  // namespace

// Peeks without the lock and stops there when nothing can change; otherwise takes the lock, reads
// the sentinel again, completes a pending notice, decides once and acts. `vyr status` takes the
// same steps, assessing where this acts.
hook_report run_hook_idle(const hook_inputs& inputs) {
  hook_facts facts =
      peek_facts(inputs.environment, parse_hook_payload(inputs.payload), fact_scope::decision);
  if (std::optional<hook_decision> quiet = decide_before_lock(facts)) {
    return report_nothing(*quiet);
  }
  gather_rest(facts, inputs.environment);
  if (std::optional<hook_decision> refused = decide_on_lock(facts)) {
    return report_nothing(*refused);
  }
  const std::filesystem::path& home = facts.home.path.value();
  const std::optional<home_lock> lock = home_lock::take(home, inputs.lock_wait);
  if (!lock) {
    return {hook_reason::lock_busy,
            {home_lock_held_message(home, inputs.lock_wait) + "; nothing done"}};
  }
  read_sentinel_again(facts);
  if (std::optional<hook_decision> kept = decide_on_pending(facts)) return report_nothing(*kept);
  std::vector<std::string> lines;
  if (std::optional<hook_report> stopped = settle(facts, lines)) return *stopped;
  hook_report report = act(facts, decide(facts));
  append(lines, std::move(report.diagnostics));
  report.diagnostics = std::move(lines);
  return report;
}

}  // namespace vyr
