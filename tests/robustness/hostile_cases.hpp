// The hostile inputs a hook run must survive: each case changes a home that is ready for an
// upgrade notice (old sentinel, six-entry changelog, the standard perch) or the payload. Only what
// a process shows is here (sizes, nesting, file kinds, permissions, locks, mounts); what a payload,
// a sentinel or a version says is parsed in the unit tables.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "hook_home.hpp"

namespace robustness {

enum class expected_outcome {
  nothing_changed,  // no notice; the sentinel as it was
  first_install,    // no notice; the sentinel rewritten with the new version
  notice,           // one notice; the sentinel rewritten
};

// Makes the bytes of a payload or file when the case runs, so that tens of megabytes exist only
// while their case needs them.
using content = std::function<std::string()>;

// Whatever a case keeps up while the hook runs (a lock, a permission change); releasing it
// restores the home.
using held_state = std::shared_ptr<void>;

struct hostile_case {
  std::string name;
  std::function<held_state(const std::filesystem::path& root)> arrange;
  content payload = [] { return std::string(standard_payload); };
  expected_outcome outcome = expected_outcome::nothing_changed;
  std::string version = std::string(tool_version);
  std::string body_contains = {};    // in the notice, when one is expected
  std::string stderr_contains = {};  // in the diagnostics
  // The outcome depends on permission bits, which bind root only without its overrides.
  bool needs_permissions = false;
  // The case makes a device node or a mount, which only root may.
  bool needs_root = false;
  // The hostile file would block the checks' own SQLite probes: released once the run is over.
  bool release_before_probes = false;
  // The spool is garbage the tool must leave byte for byte.
  bool spool_not_a_database = false;
  // Once the hostile state is released, a later run completes the upgrade with one notice.
  bool later_run_completes = false;
};

// Only the name: some cases carry tens of megabytes.
void PrintTo(const hostile_case& c, std::ostream* out);

std::vector<hostile_case> payload_cases();
std::vector<hostile_case> sentinel_cases();
std::vector<hostile_case> perch_cases();
std::vector<hostile_case> changelog_cases();
std::vector<hostile_case> spool_cases();

}  // namespace robustness
