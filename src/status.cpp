#include "status.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "failure.hpp"
#include "hook_decision.hpp"
#include "hook_facts.hpp"

namespace vyr {
namespace {

// Why the home cannot hold the hook's files as it is, or absent when it can.
std::optional<std::string> home_problem_of(const std::filesystem::path& home) {
  struct stat info;
  if (::stat(home.c_str(), &info) != 0) {
    if (errno == ENOENT) return "does not exist yet";
    return system_reason(errno);
  }
  if (!S_ISDIR(info.st_mode)) return "not a directory";
  return std::nullopt;
}

// What the hook would decide, by the hook's own steps. Where the hook completes a pending notice,
// its plan stands for it: completing it leaves the sentinel's version as it is, and that is all
// the final decision reads of the sentinel.
hook_decision foresee(const hook_facts& facts) {
  if (std::optional<hook_decision> quiet = decide_before_lock(facts)) return *quiet;
  if (std::optional<hook_decision> refused = decide_on_lock(facts)) return *refused;
  if (std::optional<hook_decision> kept = decide_on_pending(facts)) return *kept;
  return decide(facts);
}

}  // namespace

status_report gather_status(const status_inputs& inputs) {
  const vyr_environment& environment = inputs.environment;
  std::optional<hook_payload> payload;
  if (inputs.session_id) payload = hook_payload{inputs.session_id, false};

  status_report report;
  report.home_problem = home_problem_of(environment.home.path.value());
  report.plugin_root = environment.plugin_root;
  report.facts = peek_facts(environment, payload, fact_scope::everything);
  gather_rest(report.facts, environment);
  if (inputs.session_id) report.decision = foresee(report.facts);
  return report;
}

}  // namespace vyr
