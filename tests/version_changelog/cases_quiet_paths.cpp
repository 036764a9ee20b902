// The hook stays quiet: equal versions, a first install, a malformed sentinel.
#include "case_frame.hpp"
#include "case_table.hpp"

namespace vc {
namespace {

// Fixtures of one malformed-sentinel run, then the run itself.
RunOutput run_with_raw_sentinel(const std::filesystem::path& root, std::string_view raw) {
  make_perch(root, standard_perch);
  write_changelog(root);
  write_raw_sentinel(root, raw);
  return run_hook(root, standard_payload);
}

}  // namespace

VC_CASE(first_install_silent_writes_sentinel) {
  const case_frame frame(tool_version);
  const auto& root = frame.root();
  make_perch(root, standard_perch);
  write_changelog(root);

  const RunOutput output = run_hook(root, standard_payload);
  const std::string out = stdout_text(output);
  const std::string err = stderr_text(output);

  check(output.status.success(),
        "exit non-zero: " + output.status.text() + " stderr=" + err + " stdout=" + out);
  check(is_blank(out), "first-install must produce empty stdout (hotfix-260517-6om); got stdout: " +
                           out + " stderr: " + err);
  check_eq(count_version_change_rows(root, standard_perch), 0,
           "first-install must not enqueue version-change rows");
  const std::string sentinel =
      require(read_sentinel(root),
              "sentinel must be created; perch dir exists? stderr=" + err + " stdout=" + out);
  check_contains(sentinel, tool_version, "sentinel must contain current version; got: " + sentinel);
}

VC_CASE(sentinel_equal_no_emit) {
  const case_frame frame(tool_version);
  const auto& root = frame.root();
  make_perch(root, standard_perch);
  write_changelog(root);
  write_sentinel(root, tool_version);
  const std::string before = require(read_sentinel(root));

  const RunOutput output = run_hook(root, standard_payload);
  const std::string out = stdout_text(output);

  check(output.status.success(), "assertion failed: output.status.success()");
  check(is_blank(out), "match must produce no stdout (hotfix-260517-6om); got: " + out);
  check_eq(count_version_change_rows(root, standard_perch), 0,
           "match must not enqueue a version-change row");
  const std::string after = require(read_sentinel(root));
  check_eq(before, after, "sentinel must be unchanged");
}

VC_CASE(malformed_sentinel_treated_as_first_install) {
  struct malformed_run {
    std::string_view label;     // names the run in a failure report
    std::string_view sentinel;  // written byte for byte
    std::string_view named;     // how the messages name it
    std::string_view garbage;   // must not survive the rewrite; empty: not checked
  };
  constexpr malformed_run runs[] = {
      // Valid JSON whose version is a shell command substitution.
      {"run A", R"json({"version":"$(echo pwned)"})json", "malformed sentinel", "$(echo pwned)"},
      // Not JSON at all.
      {"run B", "not-json-at-all-just-garbage", "malformed JSON sentinel", {}},
  };
  // Each run in a frame of its own: the runs share nothing, and the lock is freed in between.
  for (const auto& [label, raw, named, garbage] : runs) {
    const failure_context context{std::string(label)};
    const case_frame frame(tool_version);
    const auto& root = frame.root();
    const RunOutput output = run_with_raw_sentinel(root, raw);
    const std::string out = stdout_text(output);

    check(output.status.success(), "assertion failed: output.status.success()");
    check(is_blank(out),
          std::string(named) + " must NOT trigger stdout (hotfix-260517-6om); got: " + out);
    check_eq(count_version_change_rows(root, standard_perch), 0,
             std::string(named) + " must not enqueue a version-change row");
    const std::string sentinel = require(read_sentinel(root), "sentinel must be rewritten");
    check_contains(sentinel, tool_version,
                   "sentinel must be silently rewritten to current version; got: " + sentinel);
    if (!garbage.empty()) {
      check_not_contains(sentinel, garbage,
                         "rewritten sentinel must not retain garbage; got: " + sentinel);
    }
  }
}

}  // namespace vc
