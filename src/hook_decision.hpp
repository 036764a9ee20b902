#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "hook_facts.hpp"
#include "hook_report.hpp"

namespace vyr {

// What `vyr hook-idle` does for one payload, and why.
struct hook_decision {
  std::optional<std::string> session_id;  // absent when the payload names none
  hook_reason reason = hook_reason::failed;
  std::string message;  // one sentence for people: "would add a notice to perch ..."
  // What the hook says on standard error, without the "vyr: " prefix, when it is silent for a
  // reason worth telling.
  std::optional<std::string> diagnostic;
  std::optional<std::string> perch;         // the session's perch, when one was found
  std::optional<std::string> from_version;  // with add_notice
  std::optional<std::string> to_version;    // with add_notice
  std::optional<std::size_t> step_count;    // with add_notice
  // With add_notice: the release dates the changelog gives the two versions, when it gives them.
  std::optional<std::string> from_date;
  std::optional<std::string> to_date;

  hook_action action() const { return entry_of(reason).action; }
};

// The checks that settle a run before it takes the lock, in the hook's order: the guards, the
// home, the version, and a sentinel that already records the version with no notice pending.
// Absent when the run goes on. Pure: looks only at `facts`.
std::optional<hook_decision> decide_before_lock(const hook_facts& facts);

// The checks that settle a run from the gathered facts before it takes the lock: with no notice
// pending, no perch (or perches that cannot be listed); then a lock file that taking the lock
// would refuse (a link, a FIFO, no write permission), and a sentinel that cannot be replaced (a
// mount point). Absent when the run takes the lock. Pure.
std::optional<hook_decision> decide_on_lock(const hook_facts& facts);

// What a run does with a pending notice it cannot complete now (its plan is to keep it); absent
// for any other plan. Pure.
std::optional<hook_decision> decide_on_pending(const hook_facts& facts);

// The decision of a run past the other three, holding the lock, once its pending notice is done
// with: from the sentinel as it is then and the gathered facts. Pure.
hook_decision decide(const hook_facts& facts);

// The text of the notice of the move from `from` to `to`, with the steps and dates the changelog
// in `facts` gives it: for a pending notice, which no decision describes.
std::string notice_block(const hook_facts& facts, const std::string& from, const std::string& to);

// The text of the notice a decision to add one describes, with the steps and dates it found: the
// changelog, which may be 8 MiB, is walked once.
std::string notice_block(const hook_decision& decision);

}  // namespace vyr
