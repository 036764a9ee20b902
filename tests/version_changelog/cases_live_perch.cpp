// On a live perch, a version block returns before the echo-commune spawn could run.
#include "case_frame.hpp"
#include "case_table.hpp"
#include "home_paths.hpp"

namespace vc {

VC_CASE(echo_commune_does_not_spawn_when_version_block_fires) {
  const case_frame frame(tool_version);
  const auto& root = frame.root();
  // A perch name and session id of its own, in place of the standard perch and payload the other
  // mismatch cases use.
  const std::string perch = "test-live";
  make_live_perch(root, perch);
  write_upgrade_fixtures(root, "1.10.9");

  const RunOutput output = run_hook(root, R"({"session_id":"test-session-live"})");
  const std::string out = stdout_text(output);

  check(output.status.success(), "exit non-zero: " + output.status.text());
  check(is_blank(out), "Stop hook must produce no stdout (hotfix-260517-6om); got: " + out);
  // Proves the block was emitted before the marker checks below; without it, a hook that did
  // nothing at all would leave no .more-done and pass.
  const std::string body = require(
      latest_version_change_body(root, perch),
      "expected version-change message in spool (mismatch present + perch resolved + sentinel "
      "mismatched)");
  check_contains(body, "<qmx-version-changelog>", "got: " + body);
  const std::string psyche = perch + "-psyche";
  // For this perch the marker would be in test-live-psyche.
  const auto psyche_marker = vc::perch_path(root, psyche) / ".more-done";
  check(!path_exists(psyche_marker),
        ".more-done was created at " + display(psyche_marker) +
            " — version-block emission should have early-returned BEFORE "
            "spawn_echo_commune_if_live (REVIEW-FIX #2 broken)");
  // Widens the check to all perch directories in the sandbox, in case the marker was left
  // somewhere other than the psyche perch.
  for (const auto& directory : perch_directories(root)) {
    const auto marker = directory / ".more-done";
    check(!path_exists(marker),
          ".more-done found at " + display(marker) + " — early-return on Emitted is broken");
  }
  // The early return must come after the sentinel is rewritten, so skipping the spawn must not
  // cost the version update.
  const std::string sentinel = require(read_sentinel(root), "sentinel must exist");
  check_contains(
      sentinel, tool_version,
      "sentinel must be rewritten to NEW version on the mismatch path; got: " + sentinel);
}

}  // namespace vc
