// Guards that suppress the notice on a real mismatch: no row, sentinel untouched.
#include "case_frame.hpp"
#include "case_table.hpp"

namespace vc {
namespace {

// A home due the notice of the upgrade from 1.10.9; returns the sentinel text as written, for
// the checks that the guard left it alone.
std::string prepare_mismatch_sentinel(const std::filesystem::path& root) {
  write_upgrade_fixtures(root, "1.10.9");
  return require(read_sentinel(root));
}

}  // namespace

VC_CASE(vyr_echo_commune_guard_skips_emission) {
  const case_frame frame(tool_version);
  const auto& root = frame.root();
  make_perch(root, standard_perch);
  const std::string before = prepare_mismatch_sentinel(root);

  // Set for the child only; hook_idle_command removed it first and the later change wins.
  process_command command = hook_idle_command(root, tool_version);
  command.env("VYR_ECHO_COMMUNE", "1");
  const RunOutput output = run_hook(std::move(command), standard_payload);
  const std::string out = stdout_text(output);

  check(output.status.success(), "assertion failed: output.status.success()");
  check(is_blank(out), "guard must produce no stdout; got: " + out);
  check_eq(count_version_change_rows(root, standard_perch), 0, "guard must skip spool enqueue");
  const std::string after = require(read_sentinel(root));
  check_eq(before, after,
           "guard runs BEFORE mismatch check + sentinel write — sentinel must be unchanged");
}

VC_CASE(no_perch_skips_emission) {
  const case_frame frame(tool_version);
  const auto& root = frame.root();
  const std::string before = prepare_mismatch_sentinel(root);

  const RunOutput output = run_hook(root, "{}");
  const std::string out = stdout_text(output);

  check(output.status.success(), "assertion failed: output.status.success()");
  check(is_blank(out), "no-perch must produce no stdout; got: " + out);
  // Any perch the tool may have made: a spool without version-change rows is fine.
  for (const auto& perch : perch_directories(root)) {
    const std::string name = utf8_lossy(perch.filename().native());
    check_eq(count_version_change_rows(root, name), 0,
             "no-perch case must not create any version-change spool row (found one at " +
                 display(perch) + ")");
  }
  const std::string after = require(read_sentinel(root));
  check_eq(before, after, "sentinel must be unchanged when perch absent");
}

VC_CASE(stop_hook_active_skips_emission) {
  const case_frame frame(tool_version);
  const auto& root = frame.root();
  make_perch(root, standard_perch);
  const std::string before = prepare_mismatch_sentinel(root);

  const RunOutput output =
      run_hook(root, R"({"session_id":"test-session","stop_hook_active":true})");
  const std::string out = stdout_text(output);

  check(output.status.success(), "assertion failed: output.status.success()");
  check(is_blank(out), "stop_hook_active must produce no stdout; got: " + out);
  check_eq(count_version_change_rows(root, standard_perch), 0,
           "stop_hook_active must short-circuit before spool enqueue (Pitfall 4)");
  const std::string after = require(read_sentinel(root));
  check_eq(before, after, "sentinel must be unchanged");
}

}  // namespace vc
