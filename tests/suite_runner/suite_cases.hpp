// The sixteen cases of the suite, in the name order its report uses.
#pragma once

#include <array>
#include <string_view>

namespace selftest {

// Holds the suite's case names as a compile-time table in ascending byte order, so a new name has
// to go in at its sorted place. The declared size changes with the list: a seventeenth name would
// not compile, while a missing one would leave an empty view at the end.
inline constexpr std::array<std::string_view, 16> suite_cases = {
    "block_reason_matches_reference_invariants",
    "echo_commune_does_not_spawn_when_version_block_fires",
    "first_install_silent_writes_sentinel",
    "malformed_sentinel_treated_as_first_install",
    "multi_step_mismatch_emits_block_with_step_count",
    "no_perch_skips_emission",
    "sentinel_equal_no_emit",
    "single_step_mismatch_emits_block",
    "step_count_floors_to_one_when_changelog_missing_new_entry",
    "stop_hook_active_skips_emission",
    "stop_hook_produces_no_stdout_on_mismatch",
    "version_remind_missing_arg_exits_nonzero",
    "version_remind_non_semver_exits_1",
    "version_remind_rollback_round_trip",
    "vyr_echo_commune_guard_skips_emission",
    "vyr_message_lands_on_self_perch_spool",
};

}  // namespace selftest
