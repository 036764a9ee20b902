#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "changelog.hpp"
#include "environment.hpp"
#include "hook_payload.hpp"
#include "hook_report.hpp"
#include "notice_commit.hpp"
#include "perch.hpp"
#include "sentinel.hpp"

namespace vyr {

// Everything the idle hook decides from, gathered once. What a run did not need to look at stays
// absent: the decision never reaches it.
struct hook_facts {
  bool echo_commune = false;
  std::optional<hook_payload> payload;  // absent when the payload is unusable
  home_resolution home;
  std::string version;  // the version the hook runs as
  bool version_overridden = false;
  std::optional<sentinel_reading> sentinel;
  std::optional<std::vector<perch_listing>> perches;
  std::optional<std::string> perch_problem;  // why `vyrery` could not be listed
  std::optional<std::string> lock_refusal;   // why the sentinel lock file cannot be used
  std::optional<std::string> spool_refusal;  // why the session's spool cannot be used
  // Something is at the path of the prepared sentinel a killed run leaves. The hook settles it
  // under the lock before it decides there, so it only looks whether it is there.
  bool prepared_found = false;
  // For a report: that prepared sentinel with what settling would do with it.
  std::optional<prepared_sentinel> prepared;
  std::optional<loaded_changelog> changelog;
};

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

// The hook's decision. The checks come in the order the hook makes them, and the first that
// settles the run is the answer. Pure: looks only at `facts`.
hook_decision decide(const hook_facts& facts);

// Whether the facts gathered so far already settle the run: the hook stops gathering there, so
// an up-to-date sentinel costs no perch scan and no changelog read.
bool settled_before_perches(const hook_facts& facts);

}  // namespace vyr
