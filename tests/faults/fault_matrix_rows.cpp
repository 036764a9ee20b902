/*
 * Builds the table that pairs each deliberate fault with the failures the suite must report for
 * it. Small helpers make the lists that several rows share, such as the stdout checks, and
 * fault_rows joins them with messages spelt out for one row. The test looks for each message as a
 * substring of the case's output, so a message can stop where the output starts to vary, and a
 * line break at its end pins the end of a value. A case that a row does not list must pass under
 * that fault, so leaving one out is a claim too.
 */
#include "fault_matrix_rows.hpp"

#include <string>

namespace faults {
namespace {

// Case names, short enough for a table.
constexpr std::string_view first_install = "first_install_silent_writes_sentinel";
// Goes from a sentinel at 1.10.9 to version 1.10.10, so the rows that spoil the old or the new
// version in the notice list it. The sentinel must hold the new version afterwards, or the
// sentinel_never_written row's message appears.
constexpr std::string_view single_step = "single_step_mismatch_emits_block";
// Wants a step count of exactly 5, so forcing the count to 0 or to 10 breaks it either way. The
// rows that alter the old or new version do not list it.
constexpr std::string_view multi_step = "multi_step_mismatch_emits_block_with_step_count";
// Compares the sentinel's exact text and not just its version: respacing the JSON while the
// version stays 1.10.10 is enough to fail it.
constexpr std::string_view sentinel_equal = "sentinel_equal_no_emit";
// Expects a run that leaves no trace: no stdout, no notice and an unchanged sentinel. The notice
// and the sentinel are broken by separate rows, so each check is shown to work without the other.
constexpr std::string_view echo_guard = "vyr_echo_commune_guard_skips_emission";
// Has no perch to receive a notice, so its message names the place where a stray one was found,
// under the sandbox's unclaimed directory.
constexpr std::string_view no_perch = "no_perch_skips_emission";
// Must leave both spool and sentinel alone. Its name is also the trigger word used in the rows
// that fault only this kind of run.
constexpr std::string_view stop_hook_active = "stop_hook_active_skips_emission";
// Starts from a sentinel at 1.10.10 and must end at 1.10.9, the reverse of the single-step case.
// That is why an unwritten sentinel shows 1.10.10 here and 1.10.9 there.
constexpr std::string_view rollback = "version_remind_rollback_round_trip";
// Accepts any ordinary non-zero exit, so the exits_1 row does not list it, but it rejects death by
// a signal. On stderr a lone line break is enough; only an empty stream is reported.
constexpr std::string_view missing_arg = "version_remind_missing_arg_exits_nonzero";
// Wants exit code 1 and no other: code 2 fails, and a signal shows as -1. The word semver is
// looked for without regard to case, so a message with SemVer passes.
constexpr std::string_view non_semver = "version_remind_non_semver_exits_1";
// Holds two runs, one with a JSON sentinel whose version is not a version and one with a sentinel
// that is not JSON. A fault that hits both is reported with the first run's message, because the
// case ends at its first failed check.
constexpr std::string_view malformed = "malformed_sentinel_treated_as_first_install";
// Looks for fixed pieces of the notice's text and for placeholders left in it. Most edits to the
// wording break this case alone, which is what block_row and placeholder_row rely on.
constexpr std::string_view reference = "block_reason_matches_reference_invariants";
// Looks for a .more-done file in two perches, test-live-psyche and test-live, with a message of
// its own for each. It needs the notice and the new sentinel as well, so rows that spoil those
// list it too.
constexpr std::string_view live_perch = "echo_commune_does_not_spawn_when_version_block_fires";
// Checks the exit, stdout and that the sentinel contains 1.10.10, but not the spool. A moved or
// relabelled notice must therefore leave this case passing.
constexpr std::string_view no_stdout = "stop_hook_produces_no_stdout_on_mismatch";
// Reads the spool of the test-vyr perch and makes no stdout check, so stdout_checks leaves it out.
// It also rejects a body shaped like an INIT_SIGNOFF event, whatever the case of its letters.
constexpr std::string_view self_perch = "vyr_message_lands_on_self_perch_spool";
// Needs exactly one notice, with a count of 1 and no count of 0 anywhere. The last two are
// separate checks: adding a 0 beside the right 1 passes the first and fails the second.
constexpr std::string_view floors = "step_count_floors_to_one_when_changelog_missing_new_entry";

// Carries no status, so a case that reports with this text reads the same for exit code 1 and for
// a signal. It is a view, and the conversion to the std::string in expected_failure is explicit,
// hence the std::string(...) around each use.
constexpr std::string_view plain_assertion = "assertion failed: output.status.success()";
// Where a case shows a path in the sandbox, it starts like this.
const std::string sandbox = "{tmpdir}/version_changelog-";

// Puts several lists into one row's list. The order does not matter, since the test sorts the case
// names, but no case may come twice: a name repeated here would not match a report that lists each
// case once. For killed_by_signal the 14 success checks and the 2 cases that want a failing exit
// make 16, the whole suite.
std::vector<expected_failure> joined(std::vector<std::vector<expected_failure>> groups) {
  std::vector<expected_failure> all;
  for (auto& group : groups) all.insert(all.end(), group.begin(), group.end());
  return all;
}

// Every stdout check, each showing the untrimmed stdout text.
std::vector<expected_failure> stdout_checks(const std::string& shown) {
  // The line break right after the shown text pins its end, so "got: x" followed by more
  // characters would not match. The first-install message goes on with stderr instead. The shown
  // text is what the report prints, not always what was written: the row that writes the byte 0xFF
  // expects U+FFFD. White space alone is allowed, so those rows use an empty list and not this
  // one.
  return {
      {first_install, "first-install must produce empty stdout (hotfix-260517-6om); got stdout: " +
                          shown + " stderr: "},
      {single_step,
       "Stop hook must produce no stdout (transport changed to spool, hotfix-260517-6om); got: " +
           shown + "\n"},
      {multi_step, "Stop hook must produce no stdout (hotfix-260517-6om); got: " + shown + "\n"},
      {sentinel_equal, "match must produce no stdout (hotfix-260517-6om); got: " + shown + "\n"},
      {echo_guard, "guard must produce no stdout; got: " + shown + "\n"},
      {no_perch, "no-perch must produce no stdout; got: " + shown + "\n"},
      {stop_hook_active, "stop_hook_active must produce no stdout; got: " + shown + "\n"},
      {malformed,
       "malformed sentinel must NOT trigger stdout (hotfix-260517-6om); got: " + shown + "\n"},
      {reference, "Stop hook must produce no stdout (hotfix-260517-6om); got: " + shown + "\n"},
      {live_perch, "Stop hook must produce no stdout (hotfix-260517-6om); got: " + shown + "\n"},
      {no_stdout,
       "Stop hook must produce empty stdout on mismatch (hotfix-260517-6om transport); got: " +
           shown + "\n"},
  };
}

// Every exit check of a case whose run must succeed, showing the status where the message does.
std::vector<expected_failure> success_checks(const std::string& status) {
  // The two cases that want a failing exit, missing_arg and non_semver, are absent because exit
  // code 1 satisfies both. That leaves 14 failures and 2 passes for exits_1. The first-install
  // message stops at stderr, whose text can vary, and its second piece then requires the stdout
  // shown after it to be empty.
  return {
      {first_install, "exit non-zero: " + status + " stderr=", " stdout=\n"},
      {single_step, "exit non-zero: " + status + "\n"},
      {multi_step, "exit non-zero: " + status + "\n"},
      {sentinel_equal, std::string(plain_assertion)},
      {echo_guard, std::string(plain_assertion)},
      {no_perch, std::string(plain_assertion)},
      {stop_hook_active, std::string(plain_assertion)},
      {malformed, std::string(plain_assertion)},
      {reference, "vyr exited non-zero: " + status + " stderr="},
      {live_perch, "exit non-zero: " + status + "\n"},
      {no_stdout, std::string(plain_assertion)},
      {self_perch, std::string(plain_assertion)},
      {floors, "exit non-zero: " + status + "\n"},
      {rollback, "exit non-zero: " + status + "\n"},
  };
}

// The cases that look for the notice in the perch's spool and find none there.
std::vector<expected_failure> notice_missing_checks() {
  // The self-perch case also needs the notice but is left to the rows, because its message depends
  // on the fault: with the notice moved to another perch it finds no spool DB, and with another
  // sender it finds the DB but not the message.
  return {
      {single_step, "version-change message must be in spool\n"},
      {multi_step, "version-change message must be in spool\n"},
      {floors, "version-change message must be in spool\n"},
      {reference, "version-change body must be in spool\n"},
      {live_perch,
       "expected version-change message in spool (mismatch present + perch resolved + sentinel "
       "mismatched)\n"},
  };
}

// A block-reason row that misses one required substring, shown in quoted form.
expected_failure missing_substring(const std::string& quoted, const std::string& shows) {
  // The message ends where the notice's body begins, and the second argument must then appear in
  // the output. With a count forced to 0, the message names the missing count of 1 and the shown
  // piece is the count of 0, which proves that the fault itself reached the notice.
  return {reference, "reason missing required substring: " + quoted + "\nfull reason:\n", shows};
}

// Needs no shown value, since the message already names the placeholder. The quotes are part of
// the argument, so the old-version placeholder is passed with a quote mark on each side.
expected_failure placeholder(const std::string& quoted) {
  return {reference, "reason contains unsubstituted placeholder " + quoted +
                         " — the tool's message template has regressed\nfull reason:\n"};
}

// A body edit that breaks one block-reason row and nothing else.
fault_row block_row(std::string label, std::string from, std::string to, std::string quoted) {
  // Copied before the braces below move the replacement into the fault setting. Braced
  // initialisers run from left to right, so by the time missing_substring is called the parameter
  // has been moved from and may be empty. An empty shown value would make the test skip that check
  // without a word.
  const std::string shows = to;
  return {std::move(label),
          {"body_replace", "hook", std::move(from), std::move(to)},
          {missing_substring(std::move(quoted), shows)}};
}

// Appends text to a body that is otherwise right, so no required piece goes missing and only the
// placeholder check can object. The name to expect is separate from the text because the text can
// hold two: with new_date written before old, the report must still name old.
fault_row placeholder_row(std::string label, std::string appended, std::string named) {
  return {std::move(label), {"body_append", "hook", std::move(appended)}, {placeholder(named)}};
}

}  // namespace

// Rows are matched to tests by label, which becomes part of the test's name. Labels must therefore
// be unique and use only letters, digits and underscores.
std::vector<fault_row> fault_rows() {
  // Most bodies start with this tag, so the prefix shows that the check printed the body from its
  // beginning. The row that changes the tag itself cannot use it and spells out its own prefix.
  const std::string got = "got: <qmx-version-changelog>";
  // Each row gives a label, then the effect, when it applies, its text and its replacement, then
  // the failures. Settings left out keep their defaults, so the first row means the effect "none"
  // at "always". An empty failure list demands that the whole suite passes, which shows that a
  // check is not too strict. Some wrong values are chosen to contain the right one or to be its
  // beginning: a count of 10 against 1, or version 1.10.1 against 1.10.10. The closing tags tell
  // them apart.
  return {
      // The stand-in alone changes nothing, so every failure below is its fault's.
      {"stand_in_without_fault", {"none"}, {}},

      // Standard output of hook runs: only white space may appear.
      {"visible_character_on_stdout", {"stdout", "always", "x"}, stdout_checks("x")},
      {"invalid_utf8_on_stdout", {"stdout", "always", "\xff"}, stdout_checks("\uFFFD")},
      {"zero_width_space_on_stdout", {"stdout", "always", "\u200B"}, stdout_checks("\u200B")},
      {"line_break_on_stdout", {"stdout", "always", "\n"}, {}},
      {"ideographic_space_on_stdout", {"stdout", "always", "\u3000"}, {}},
      {"no_break_space_on_stdout", {"stdout", "always", "\u00A0\n"}, {}},

      // How the tool ends.
      {"exits_1", {"exit_code", "always", "1"}, success_checks("exit status: 1")},
      {"killed_by_signal",
       {"killed"},
       joined({success_checks("signal: 9 (SIGKILL)"),
               {{non_semver, "non-semver arg must exit 1; stderr=", "\n  left: -1\n right: 1"},
                {missing_arg,
                 "must make the argument parser exit non-zero; got: signal: 9 (SIGKILL)\n"}}})},

      // The notice's place and number.
      {"notice_in_another_perch",
       {"spool_moved", "hook"},
       joined({notice_missing_checks(),
               {{self_perch, "spool DB must exist at " + sandbox,
                 "/vyrery/test-vyr/spool.db (transport regression — hotfix-260517-6om)\n"}}})},
      {"notice_from_another_sender",
       {"notice_relabelled", "hook"},
       joined(
           {notice_missing_checks(), {{self_perch, "version-change message must be in spool\n"}}})},
      {"two_notices",
       {"notice_duplicated", "hook"},
       {{floors, "exactly one version-change row expected\n  left: 2\n right: 1\n"}}},
      {"notice_with_stop_hook_active",
       {"notice_added", "stop_hook_active"},
       {{stop_hook_active,
         "stop_hook_active must short-circuit before spool enqueue (Pitfall 4)\n  left: 1\n"}}},
      {"notice_despite_echo_commune_guard",
       {"notice_added", "echo_commune"},
       {{echo_guard, "guard must skip spool enqueue\n  left: 1\n right: 0\n"}}},
      {"notice_without_perch",
       {"notice_added", "no_perch"},
       {{no_perch,
         "no-perch case must not create any version-change spool row (found one at " + sandbox,
         "/vyrery/unclaimed)\n  left: 1\n right: 0\n"}}},
      {"notice_on_equal_versions",
       {"notice_added", "sentinel_current"},
       {{sentinel_equal, "match must not enqueue a version-change row\n  left: 1\n right: 0\n"}}},
      {"notice_on_first_install",
       {"notice_added", "sentinel_absent"},
       {{first_install, "first-install must not enqueue version-change rows\n  left: 1\n"}}},
      {"notice_on_malformed_sentinel",
       {"notice_added", "sentinel_malformed"},
       {{malformed, "malformed sentinel must not enqueue a version-change row\n  left: 1\n"}}},
      {"notice_on_unparsable_sentinel",
       {"notice_added", "sentinel_unparsable"},
       {{malformed, "malformed JSON sentinel must not enqueue a version-change row\n  left: 1\n"}}},

      // The notice's text.
      {"step_count_0",
       {"step_count", "hook", "0"},
       {{single_step, got, "<step_count>0</step_count>"},
        {multi_step, "expected step_count=5; " + got, "<step_count>0</step_count>"},
        {floors, "step_count must floor to 1 (defect 1); " + got, "<step_count>0</step_count>"},
        missing_substring("\"<step_count>1</step_count>\"", "<step_count>0</step_count>")}},
      {"step_count_10",
       {"step_count", "hook", "10"},
       {{single_step, got, "<step_count>10</step_count>"},
        {multi_step, "expected step_count=5; " + got, "<step_count>10</step_count>"},
        {floors, "step_count must floor to 1 (defect 1); " + got, "<step_count>10</step_count>"},
        missing_substring("\"<step_count>1</step_count>\"", "<step_count>10</step_count>")}},
      {"step_count_0_beside_1",
       {"body_append", "hook", "<step_count>0</step_count>"},
       {{floors, "step_count must NEVER render 0 for a real transition; " + got,
         "<step_count>0</step_count>\n"}}},
      {"init_signoff_shaped_body_in_mixed_case",
       {"body_append", "hook", "<EVENT Type=\"INIT_SIGNOFF\">"},
       {{self_perch,
         "version-change body must not match INIT_SIGNOFF envelope shape: <qmx-version-changelog>",
         "<EVENT Type=\"INIT_SIGNOFF\">\n"}}},
      {"block_tag_missing",
       {"body_replace", "hook", "<qmx-version-changelog>", "<qmx-changelog>"},
       {{single_step, "got: <qmx-changelog>"},
        {self_perch, "got: <qmx-changelog>"},
        {live_perch, "got: <qmx-changelog>"},
        missing_substring("\"<qmx-version-changelog>\"", "full reason:\n<qmx-changelog>")}},
      {"old_version_wrong",
       {"body_replace", "hook", "<old>1.10.9</old>", "<old>1.10.8</old>"},
       {{single_step, got, "<old>1.10.8</old>"},
        {self_perch, got, "<old>1.10.8</old>"},
        missing_substring("\"<old>1.10.9</old>\"", "<old>1.10.8</old>")}},
      {"new_version_wrong",
       {"body_replace", "hook", "<new>1.10.10</new>", "<new>1.10.1</new>"},
       {{single_step, got, "<new>1.10.1</new>"},
        {self_perch, got, "<new>1.10.1</new>"},
        missing_substring("\"<new>1.10.10</new>\"", "<new>1.10.1</new>")}},
      block_row("closing_tag_missing", "</qmx-version-changelog>", "</qmx-changelog>",
                "\"</qmx-version-changelog>\""),
      {"sandbox_path_where_plugin_root_must_stand",
       {"plugin_root_expanded", "hook"},
       {missing_substring("\"<changelog_path>$CLAUDE_PLUGIN_ROOT/CHANGELOG.md</changelog_path>\"",
                          "<changelog_path>" + sandbox)}},
      block_row("full_changelog_choice_missing", "\"Yes, full changelog\"", "\"Yes, everything\"",
                R"("\"Yes, full changelog\"")"),
      block_row("highlights_choice_missing", "\"Yes, highlights only\"", "\"Yes, the best bits\"",
                R"("\"Yes, highlights only\"")"),
      block_row("skip_choice_missing", "\"Skip\"", "\"Not now\"", R"("\"Skip\"")"),
      block_row("read_instruction_missing", "read $CLAUDE_PLUGIN_ROOT/CHANGELOG.md",
                "open the changelog", "\"read $CLAUDE_PLUGIN_ROOT/CHANGELOG.md\""),
      block_row("bts_heading_missing", "### BTS", "## Internal", "\"### BTS\""),
      block_row("behind_the_scenes_missing", "behind-the-scenes", "internal",
                "\"behind-the-scenes\""),
      placeholder_row("placeholder_old_left_in", "{old}", "\"{old}\""),
      placeholder_row("placeholder_new_left_in", "{new}", "\"{new}\""),
      placeholder_row("placeholder_step_count_left_in", "{step_count}", "\"{step_count}\""),
      placeholder_row("placeholder_old_date_left_in", "{old_date}", "\"{old_date}\""),
      placeholder_row("placeholder_new_date_left_in", "{new_date}", "\"{new_date}\""),
      placeholder_row("first_of_two_placeholders_named", "{new_date} {old}", "\"{old}\""),

      // The sentinel after a hook run.
      {"sentinel_never_written",
       {"sentinel_kept"},
       {{first_install, "sentinel must be created; perch dir exists? stderr=", " stdout=\n"},
        {single_step, "sentinel must be rewritten to NEW version; got: {\"version\":\"1.10.9\"}\n"},
        {malformed,
         "sentinel must be silently rewritten to current version; got: "
         "{\"version\":\"$(echo pwned)\"}\n"},
        {live_perch,
         "sentinel must be rewritten to NEW version on the mismatch path; got: "
         "{\"version\":\"1.10.9\"}\n"},
        {no_stdout, "assertion failed: sentinel.contains(\"1.10.10\")\n"},
        {rollback, "sentinel rolled back to 1.10.9; got: {\"version\":\"1.10.10\"}\n"}}},
      {"sentinel_deleted",
       {"sentinel_deleted"},
       {{first_install, "sentinel must be created; perch dir exists? stderr=", " stdout=\n"},
        {single_step, "sentinel must still exist\n"},
        {sentinel_equal, "required value is absent\n"},
        {echo_guard, "required value is absent\n"},
        {no_perch, "required value is absent\n"},
        {stop_hook_active, "required value is absent\n"},
        {malformed, "sentinel must be rewritten\n"},
        {live_perch, "sentinel must exist\n"},
        {no_stdout, "required value is absent\n"},
        {rollback, "sentinel must exist\n"}}},
      {"first_install_records_the_build_version",
       {"sentinel_rewritten", "sentinel_absent", "0.1.0"},
       {{first_install, "sentinel must contain current version; got: {\"version\":\"0.1.0\"}\n"}}},
      {"equal_version_sentinel_respaced",
       {"sentinel_respaced", "sentinel_current"},
       {{sentinel_equal, "sentinel must be unchanged\n",
         R"(  left: "{\"version\":\"1.10.10\"}")"
         "\n"
         R"( right: "{\"version\": \"1.10.10\"}")"}}},
      {"echo_commune_guard_honoured_after_sentinel_write",
       {"sentinel_rewritten", "echo_commune"},
       {{echo_guard,
         "guard runs BEFORE mismatch check + sentinel write — sentinel must be unchanged\n",
         R"( right: "{\"version\":\"1.10.10\"}")"}}},
      {"sentinel_rewritten_without_perch",
       {"sentinel_rewritten", "no_perch"},
       {{no_perch, "sentinel must be unchanged when perch absent\n",
         R"( right: "{\"version\":\"1.10.10\"}")"}}},
      {"sentinel_rewritten_with_stop_hook_active",
       {"sentinel_rewritten", "stop_hook_active"},
       {{stop_hook_active, "sentinel must be unchanged\n",
         R"( right: "{\"version\":\"1.10.10\"}")"}}},
      {"malformed_sentinel_kept",
       {"sentinel_kept", "sentinel_malformed"},
       {{malformed,
         "sentinel must be silently rewritten to current version; got: "
         "{\"version\":\"$(echo pwned)\"}\n"}}},
      {"malformed_sentinel_value_kept_beside_the_new_one",
       {"sentinel_keeps_old", "sentinel_malformed"},
       {{malformed, "rewritten sentinel must not retain garbage; got: {\"version\":\"1.10.10\"",
         "$(echo pwned)"}}},

      // The second malformed run, reached only when the first one passes.
      {"unparsable_sentinel_exits_1",
       {"exit_code", "sentinel_unparsable", "1"},
       {{malformed, std::string(plain_assertion)}}},
      {"unparsable_sentinel_prints",
       {"stdout", "sentinel_unparsable", "x"},
       {{malformed,
         "malformed JSON sentinel must NOT trigger stdout (hotfix-260517-6om); got: x\n"}}},
      {"unparsable_sentinel_deleted",
       {"sentinel_deleted", "sentinel_unparsable"},
       {{malformed, "sentinel must be rewritten\n"}}},
      {"unparsable_sentinel_kept",
       {"sentinel_kept", "sentinel_unparsable"},
       {{malformed,
         "sentinel must be silently rewritten to current version; got: "
         "not-json-at-all-just-garbage\n"}}},

      // The echo-commune spawn on a live perch.
      {"more_done_in_psyche_perch",
       {"marker_in_psyche_perch", "hook"},
       {{live_perch, ".more-done was created at " + sandbox,
         "/vyrery/test-live-psyche/.more-done — version-block emission should have "
         "early-returned BEFORE spawn_echo_commune_if_live (REVIEW-FIX #2 broken)\n"}}},
      {"more_done_in_live_perch",
       {"marker_in_live_perch", "hook"},
       {{live_perch, ".more-done found at " + sandbox,
         "/vyrery/test-live/.more-done — early-return on Emitted is broken\n"}}},

      // version-remind.
      {"remind_exits_1",
       {"exit_code", "remind", "1"},
       {{rollback, "exit non-zero: exit status: 1\n"}}},
      {"remind_writes_a_space_after_the_colon",
       {"sentinel_respaced", "remind"},
       // vyr's sentinel goes on with a random write id after the version.
       {{rollback,
         "sentinel rolled back to 1.10.9; got: {\"version\": \"1.10.9\",\"write_id\":\""}}},
      {"missing_version_exits_0",
       {"exit_code", "remind_without_version", "0"},
       {{missing_arg, "must make the argument parser exit non-zero; got: exit status: 0\n"}}},
      {"missing_version_without_stderr",
       {"stderr_replaced", "remind_without_version"},
       {{missing_arg, "must print usage or an error on stderr"}}},
      {"missing_version_with_a_line_break_on_stderr",
       {"stderr_replaced", "remind_without_version", "\n"},
       {}},
      {"non_semver_exits_2",
       {"exit_code", "remind_invalid_version", "2"},
       {{non_semver, "non-semver arg must exit 1; stderr=", "\n  left: 2\n right: 1\n"}}},
      {"non_semver_error_without_the_word",
       {"stderr_replaced", "remind_invalid_version", "vyr: not a valid version: not-a-version\n"},
       {{non_semver,
         "stderr must mention `semver`; got: vyr: not a valid version: not-a-version\n"}}},
      {"non_semver_error_in_mixed_case",
       {"stderr_replaced", "remind_invalid_version", "vyr: version must be SemVer\n"},
       {}},
      {"non_semver_sentinel_written_before_failing",
       {"sentinel_written_first", "remind_invalid_version"},
       {{non_semver, "sentinel must not be written on validation failure\n"}}},
  };
}

}  // namespace faults
