#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "environment.hpp"
#include "hook_decision.hpp"
#include "hook_facts.hpp"
#include "last_notice.hpp"

namespace vyr {

// What `vyr status` reads: the same environment `vyr hook-idle` works from, and a session to
// decide for.
struct status_inputs {
  vyr_environment environment;
  std::optional<std::string> session_id;  // the session to decide for, if any
};

// What `vyr status` shows: the facts the hook decides from, all of them, and its decision.
struct status_report {
  std::optional<std::string> home_problem;           // "does not exist yet", "not a directory", ...
  std::optional<std::filesystem::path> plugin_root;  // where the changelog is looked for
  hook_facts facts;                                  // all of them, as a report needs
  std::optional<hook_decision> decision;             // with a session
  std::optional<last_notice_lookup> last_notice;     // with a session
};

// Gathers the facts the hook decides from, all of them, and the decision the hook would make for
// the session, by the hook's own steps. Opens every file read-only and takes no lock, so it
// creates, changes and locks nothing. A home that does not exist yet is reported, not refused;
// the environment must name a home.
status_report gather_status(const status_inputs& inputs);

}  // namespace vyr
