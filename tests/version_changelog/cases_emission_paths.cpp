// The mismatch path: one notice in the perch's own spool, nothing on stdout, sentinel rewritten.
#include "case_frame.hpp"
#include "case_table.hpp"
#include "file_io.hpp"
#include "home_paths.hpp"

namespace vc {
namespace {

// The standard perch in a home due the notice of the upgrade from old_version.
void prepare_mismatch(const std::filesystem::path& root, std::string_view old_version) {
  make_perch(root, standard_perch);
  write_upgrade_fixtures(root, old_version);
}

// The presence check on the notice in the spool.
constexpr std::string_view spool_message = "version-change message must be in spool";

}  // namespace

// Smallest upgrade: from 1.10.9 to 1.10.10 is one step. The block is read back from the spool,
// since stdout has to stay blank.
VC_CASE(single_step_mismatch_emits_block) {
  // Declared first, so the lock, sandbox and environment are in place before any fixture is
  // written; root refers into the frame and must not outlive it.
  const case_frame frame(tool_version);
  const auto& root = frame.root();
  prepare_mismatch(root, "1.10.9");

  const RunOutput output = run_hook(root, standard_payload);
  const std::string out = stdout_text(output);

  check(output.status.success(), "exit non-zero: " + output.status.text());
  check(is_blank(out),
        "Stop hook must produce no stdout (transport changed to spool, hotfix-260517-6om); got: " +
            out);
  // require fails the case with spool_message when no notice is found, so the checks below always
  // have a body to search.
  const std::string body = require(latest_version_change_body(root, standard_perch), spool_message);
  // The block of the upgrade from 1.10.9 to 1.10.10, in the order checked.
  constexpr std::string_view block[] = {"<qmx-version-changelog>", "<old>1.10.9</old>",
                                        "<new>1.10.10</new>", "<step_count>1</step_count>"};
  // Each part is searched for on its own, so this does not pin the order of the parts within the
  // body.
  for (const std::string_view part : block) check_contains(body, part, "got: " + body);
  const std::string sentinel = require(read_sentinel(root), "sentinel must still exist");
  check_contains(sentinel, tool_version,
                 "sentinel must be rewritten to NEW version; got: " + sentinel);
}

// Five patch releases lie between 1.10.5 and 1.10.10 (6, 7, 8, 9 and 10), so the count must be 5.
// A tool that reported one step for every upgrade would pass the single-step case and fail here.
VC_CASE(multi_step_mismatch_emits_block_with_step_count) {
  const case_frame frame(tool_version);
  const auto& root = frame.root();
  prepare_mismatch(root, "1.10.5");

  const RunOutput output = run_hook(root, standard_payload);
  const std::string out = stdout_text(output);

  check(output.status.success(), "exit non-zero: " + output.status.text());
  check(is_blank(out), "Stop hook must produce no stdout (hotfix-260517-6om); got: " + out);
  const std::string body = require(latest_version_change_body(root, standard_perch), spool_message);
  check_contains(body, "<step_count>5</step_count>", "expected step_count=5; got: " + body);
}

// Covers only the blank stdout and the rewritten sentinel, leaving the spool alone, so a failure
// here points away from the block's content.
VC_CASE(stop_hook_produces_no_stdout_on_mismatch) {
  const case_frame frame(tool_version);
  const auto& root = frame.root();
  prepare_mismatch(root, "1.10.9");

  const RunOutput output = run_hook(root, standard_payload);
  const std::string out = stdout_text(output);

  check(output.status.success(), "assertion failed: output.status.success()");
  check(
      is_blank(out),
      "Stop hook must produce empty stdout on mismatch (hotfix-260517-6om transport); got: " + out);
  const std::string sentinel = require(read_sentinel(root));
  check_contains(sentinel, "1.10.10", "assertion failed: sentinel.contains(\"1.10.10\")");
}

VC_CASE(vyr_message_lands_on_self_perch_spool) {
  const case_frame frame(tool_version);
  const auto& root = frame.root();
  prepare_mismatch(root, "1.10.9");

  const RunOutput output = run_hook(root, standard_payload);

  check(output.status.success(), "assertion failed: output.status.success()");
  // Checked before the body is read, so a spool that was never created is reported with its path
  // and not as a missing message.
  const auto spool = vc::spool_path(root);
  check(path_exists(spool),
        "spool DB must exist at " + display(spool) + " (transport regression — hotfix-260517-6om)");
  const std::string body = require(latest_version_change_body(root, standard_perch), spool_message);
  constexpr std::string_view block[] = {"<qmx-version-changelog>", "<old>1.10.9</old>",
                                        "<new>1.10.10</new>"};
  for (const std::string_view part : block) check_contains(body, part, "got: " + body);
  // The body is lowered first because the needle is lower case; a differently cased envelope tag
  // would otherwise slip past.
  check_not_contains(to_lower_ascii(body), "<event type=\"init_signoff\"",
                     "version-change body must not match INIT_SIGNOFF envelope shape: " + body);
}

VC_CASE(step_count_floors_to_one_when_changelog_missing_new_entry) {
  const case_frame frame(tool_version);
  const auto& root = frame.root();
  make_perch(root, standard_perch);
  // Written directly in place of write_upgrade_fixtures, so this case controls the changelog's
  // content while the sentinel below still makes 1.10.9 to 1.10.10 a real mismatch.
  write_file(root / changelog_file_name, one_entry_changelog);
  write_sentinel(root, "1.10.9");

  const RunOutput output = run_hook(root, standard_payload);

  check(output.status.success(), "exit non-zero: " + output.status.text());
  const std::string body = require(latest_version_change_body(root, standard_perch), spool_message);
  check_contains(body, "<step_count>1</step_count>",
                 "step_count must floor to 1 (defect 1); got: " + body);
  check_not_contains(body, "<step_count>0</step_count>",
                     "step_count must NEVER render 0 for a real transition; got: " + body);
  // The body lookup returns only the latest row, so a duplicate notice would go unseen without
  // this count.
  check_eq(count_version_change_rows(root, standard_perch), 1,
           "exactly one version-change row expected");
}

}  // namespace vc
