/*
 * Decides from a captured run_context whether a trigger holds. The sentinel, perch, stop-hook and
 * echo triggers also require the hook-idle command, so a version-remind run never meets them.
 * Nothing is read from disk here; the sentinel's bytes come from the context.
 */
#include "triggers.hpp"

#include <nlohmann/json.hpp>

#include "root_files.hpp"

namespace faults {
namespace {

using vc::recorded_version;

// With exceptions off, a failed parse returns a discarded value instead of throwing.
bool sentinel_is_json(const std::string& sentinel) {
  return !nlohmann::json::parse(sentinel, nullptr, /*allow_exceptions=*/false).is_discarded();
}

}  // namespace

bool holds(trigger when, const run_context& context) {
  const auto& sentinel = context.sentinel_before;
  switch (when) {
    case trigger::always:
      return true;
    case trigger::hook:
      return context.hook();
    case trigger::remind:
      return context.remind();
    case trigger::remind_without_version:
      // The command itself is arguments[0], so a size of 1 means no version followed it.
      return context.remind() && context.arguments.size() == 1;
    case trigger::remind_invalid_version:
      return context.remind() && context.arguments.size() > 1 &&
             !is_plain_version(context.arguments[1]);
    case trigger::stop_hook_active:
      return context.hook() && context.stop_hook_active;
    case trigger::echo_commune:
      return context.hook() && context.echo_commune;
    case trigger::no_perch:
      return context.hook() && !context.session_perch;
    case trigger::sentinel_absent:
      return context.hook() && !sentinel;
    case trigger::sentinel_current:
      // Without the check on current_version, two empty optionals would compare equal.
      return context.hook() && sentinel && context.current_version &&
             recorded_version(*sentinel) == context.current_version;
    case trigger::sentinel_malformed: {
      if (!context.hook() || !sentinel) return false;
      const auto version = recorded_version(*sentinel);
      // Malformed covers both no recorded version and one such as "1.2".
      return !version || !is_plain_version(*version);
    }
    case trigger::sentinel_unparsable:
      return context.hook() && sentinel && !sentinel_is_json(*sentinel);
  }
  return false;
}

}  // namespace faults
