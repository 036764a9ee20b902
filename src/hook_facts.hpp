#pragma once

#include <optional>

#include "environment.hpp"
#include "hook_decision.hpp"
#include "hook_payload.hpp"

namespace vyr {

// How much of the home to look at.
enum class fact_scope {
  decision,    // only what the decision reaches, in the hook's order: the hook's own run
  everything,  // every fact, for a report
};

// Gathers the facts of one run: the environment, the payload (absent when unusable), and from
// the home the sentinel, the perches, the sentinel lock file and the changelog, and for a report
// the prepared sentinels with their spools opened read-only. Reads only, takes no lock, opens
// every file in the home through open_home_file.
hook_facts gather_facts(const vyr_environment& environment, std::optional<hook_payload> payload,
                        fact_scope scope);

}  // namespace vyr
