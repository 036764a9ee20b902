// version-remind: records a valid version, refuses a missing or non-SemVer one and writes nothing.
#include "case_frame.hpp"
#include "case_table.hpp"

namespace vc {
namespace {

// Passing nullopt runs the subcommand with no version argument; a run that cannot be carried out
// fails the case under version_remind_label.
RunOutput run_remind(const std::filesystem::path& root, const std::optional<std::string>& version) {
  return run_labeled(version_remind_command(root, version), version_remind_label);
}

}  // namespace

VC_CASE(version_remind_rollback_round_trip) {
  const case_frame frame(tool_version);
  const auto& root = frame.root();
  // Starts at the current version, so finding 1.10.9 afterwards can only be the command's doing.
  write_sentinel(root, tool_version);

  const RunOutput output = run_remind(root, "1.10.9");

  check(output.status.success(), "exit non-zero: " + output.status.text());
  const std::string sentinel = require(read_sentinel(root), "sentinel must exist");
  // Matches the exact JSON text with no space after the colon, so a change in the sentinel's
  // formatting fails here too.
  check_contains(sentinel, R"("version":"1.10.9")",
                 "sentinel rolled back to 1.10.9; got: " + sentinel);
}

VC_CASE(version_remind_missing_arg_exits_nonzero) {
  // No override version is given, as the outcome rests on the arguments alone.
  const case_frame frame(std::nullopt);
  const auto& root = frame.root();

  const RunOutput output = run_remind(root, std::nullopt);

  // A crash is not the argument parser refusing: only a controlled non-zero exit passes.
  check(!output.status.success() && output.status.signal == 0,
        "a missing positional argument must make the argument parser exit non-zero; got: " +
            output.status.text());
  check(!stderr_text(output).empty(),
        "the argument parser must print usage or an error on stderr for a missing argument");
}

VC_CASE(version_remind_non_semver_exits_1) {
  const case_frame frame(std::nullopt);
  const auto& root = frame.root();

  const RunOutput output = run_remind(root, "not-a-version");
  const std::string err = stderr_text(output);

  // Compares the exact code, so a child killed by a signal, whose code is -1, fails as well.
  check_eq(output.status.code, 1, "non-semver arg must exit 1; stderr=" + err);
  // Lowered first, so any casing such as "SemVer" counts.
  check_contains(to_lower_full(err), "semver", "stderr must mention `semver`; got: " + err);
  // This case writes no sentinel itself, so one found in the fresh sandbox would have come from
  // the refused command.
  check(!read_sentinel(root).has_value(), "sentinel must not be written on validation failure");
}

}  // namespace vc
