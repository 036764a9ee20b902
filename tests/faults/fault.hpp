// The one deliberate fault a faulty_vyr run carries, as named in its environment.
#pragma once

#include <string>

namespace faults {

// What goes wrong. Every effect acts around one run of the real tool.
enum class effect {
  none,                    // the real tool alone
  stdout_text,             // "stdout": the text is written to stdout after the run
  stderr_replaced,         // the real stderr is discarded and the text written instead
  exit_code,               // the run ends with the text as its exit code
  killed,                  // the run dies by SIGKILL
  step_count,              // each notice's step count becomes the text
  body_replace,            // in each notice, every occurrence of the text becomes the replacement
  body_append,             // each notice gets the text appended
  plugin_root_expanded,    // each notice names the plugin root's path, not "$CLAUDE_PLUGIN_ROOT"
  notice_added,            // one more notice, in the session's perch or a perch made for it
  notice_duplicated,       // every notice is there twice
  notice_relabelled,       // the notices come from another sender
  spool_moved,             // the session perch's spool lands in another perch
  sentinel_deleted,        // no sentinel is left behind
  sentinel_kept,           // the sentinel is left as it was before the run
  sentinel_respaced,       // the sentinel gets a space after its colon
  sentinel_rewritten,      // the sentinel records the text, or else the current version
  sentinel_keeps_old,      // the rewritten sentinel keeps the old content beside the version
  sentinel_written_first,  // the version argument is recorded before the real tool refuses it
  marker_in_psyche_perch,  // a .more-done in the psyche sibling of a live perch
  marker_in_live_perch,    // a .more-done in the live perch itself
};

// When the fault acts; other runs are the real tool's own.
enum class trigger {
  always,
  hook,                    // a hook-idle run
  remind,                  // a version-remind run
  remind_without_version,  // version-remind with no version argument
  remind_invalid_version,  // version-remind with a version that is not X.Y.Z
  stop_hook_active,        // a hook payload with "stop_hook_active": true
  echo_commune,            // a hook run with VYR_ECHO_COMMUNE=1
  no_perch,                // a hook run whose session has no perch
  sentinel_absent,         // a hook run without a sentinel
  sentinel_current,        // a hook run whose sentinel records the current version
  sentinel_malformed,      // a hook run whose sentinel records no X.Y.Z version
  sentinel_unparsable,     // a hook run whose sentinel is not JSON at all
};

struct fault {
  effect what = effect::none;
  trigger when = trigger::always;
  std::string text;         // VYR_FAULT_TEXT: what the effect writes or looks for
  std::string replacement;  // VYR_FAULT_WITH: what body_replace puts in its place
};

// Reads VYR_FAULT (the effect), VYR_FAULT_WHEN (the trigger, "always" when unset),
// VYR_FAULT_TEXT and VYR_FAULT_WITH. Throws std::invalid_argument naming an unknown value.
fault fault_from_environment();

}  // namespace faults
