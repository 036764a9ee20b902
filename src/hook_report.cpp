/*
 * Holds the one table that gives a hook reason its stable name and its action, looked up by the
 * reason's numeric value, and spells out the actions' names.
 */
#include "hook_report.hpp"

#include <array>
#include <cstddef>

namespace vyr {
namespace {

using enum hook_action;

// In the order of hook_reason.
constexpr std::array<reason_entry, 18> reasons = {{
    {"echo_commune", nothing},
    {"malformed_payload", nothing},
    {"stop_hook_active", nothing},
    {"no_home", nothing},
    {"invalid_version", nothing},
    {"up_to_date", nothing},
    {"perch_scan_failed", nothing},
    {"no_perch", nothing},
    {"unreadable_sentinel", nothing},
    {"unusable_lock", nothing},
    {"fixed_sentinel", nothing},
    {"unusable_spool", nothing},
    {"pending_kept", nothing},
    {"first_install", record_version},
    {"malformed_sentinel", record_version},
    {"version_changed", add_notice},
    {"lock_busy", nothing},
    {"failed", nothing},
}};
// The value of failed is 17, so the table must have 18 entries, and failed must stay the last
// enumerator. This compares sizes alone: whether the rows follow the enum's order is not checked,
// so a new reason needs its row at the same position.
static_assert(reasons.size() == static_cast<std::size_t>(hook_reason::failed) + 1);

}  // namespace

const reason_entry& entry_of(hook_reason reason) {
  // Indexes without a bounds check, so the reason must be one of the enumerators.
  return reasons[static_cast<std::size_t>(reason)];
}

std::string_view name_of(hook_action action) {
  switch (action) {
    case nothing:
      return "nothing";
    case record_version:
      return "record_version";
    case add_notice:
      return "add_notice";
  }
  return "unknown";
}

}  // namespace vyr
