/*
 * Builds the description of a fault from environment variables, looking up the effect and the
 * trigger in two name tables. The effect must be given, while the trigger, text and replacement
 * fall back to defaults. The lookup checks names only; whether an effect has the text it needs is
 * not tested here.
 */
#include "fault.hpp"

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "env_guard.hpp"

namespace faults {
namespace {

// An effect can be chosen only through its entry here, so a new enumerator needs a row as well as
// its case in act_after. Names mostly match the enumerators, but "stdout" selects stdout_text.
constexpr std::array effect_names = {
    std::pair{"none", effect::none},
    std::pair{"stdout", effect::stdout_text},
    std::pair{"stderr_replaced", effect::stderr_replaced},
    std::pair{"exit_code", effect::exit_code},
    std::pair{"killed", effect::killed},
    std::pair{"step_count", effect::step_count},
    std::pair{"body_replace", effect::body_replace},
    std::pair{"body_append", effect::body_append},
    std::pair{"plugin_root_expanded", effect::plugin_root_expanded},
    std::pair{"notice_added", effect::notice_added},
    std::pair{"notice_duplicated", effect::notice_duplicated},
    std::pair{"notice_relabelled", effect::notice_relabelled},
    std::pair{"spool_moved", effect::spool_moved},
    std::pair{"sentinel_deleted", effect::sentinel_deleted},
    std::pair{"sentinel_kept", effect::sentinel_kept},
    std::pair{"sentinel_respaced", effect::sentinel_respaced},
    std::pair{"sentinel_rewritten", effect::sentinel_rewritten},
    std::pair{"sentinel_keeps_old", effect::sentinel_keeps_old},
    std::pair{"sentinel_written_first", effect::sentinel_written_first},
    std::pair{"marker_in_psyche_perch", effect::marker_in_psyche_perch},
    std::pair{"marker_in_live_perch", effect::marker_in_live_perch},
};

// A trigger missing from this table cannot be selected from the environment.
constexpr std::array trigger_names = {
    std::pair{"always", trigger::always},
    std::pair{"hook", trigger::hook},
    std::pair{"remind", trigger::remind},
    std::pair{"remind_without_version", trigger::remind_without_version},
    std::pair{"remind_invalid_version", trigger::remind_invalid_version},
    std::pair{"stop_hook_active", trigger::stop_hook_active},
    std::pair{"echo_commune", trigger::echo_commune},
    std::pair{"no_perch", trigger::no_perch},
    std::pair{"sentinel_absent", trigger::sentinel_absent},
    std::pair{"sentinel_current", trigger::sentinel_current},
    std::pair{"sentinel_malformed", trigger::sentinel_malformed},
    std::pair{"sentinel_unparsable", trigger::sentinel_unparsable},
};

// A template because the two tables differ in length and value type; the return type follows the
// table's enum. Names must match exactly: "hook" is found, "Hook" is not.
template <class Names>
auto named(const Names& names, std::string_view variable, std::string_view name) {
  for (const auto& [known, value] : names) {
    if (name == known) return value;
  }
  // The message carries both the variable and the rejected name, so a misspelt setting can be
  // traced to its source.
  throw std::invalid_argument(std::string(variable) + " names no known fault part: '" +
                              std::string(name) + "'");
}

}  // namespace

fault fault_from_environment() {
  const char* effect_name = std::getenv("VYR_FAULT");
  // A stand-in without its fault would pass for the real tool and prove nothing.
  if (effect_name == nullptr) throw std::invalid_argument("VYR_FAULT is not set");
  // Members are initialized in order, so when both names are unknown the error is about VYR_FAULT.
  // An effect name set to the empty string is rejected too, as no entry matches it.
  return fault{
      .what = named(effect_names, "VYR_FAULT", effect_name),
      .when =
          named(trigger_names, "VYR_FAULT_WHEN", vc::get_env("VYR_FAULT_WHEN").value_or("always")),
      .text = vc::get_env("VYR_FAULT_TEXT").value_or(""),
      .replacement = vc::get_env("VYR_FAULT_WITH").value_or(""),
  };
}

}  // namespace faults
