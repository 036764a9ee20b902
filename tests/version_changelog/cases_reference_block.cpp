// The emitted block against its required substrings, forbidden placeholders and reference file.
#include "case_frame.hpp"
#include "case_table.hpp"
#include "harness/case_boundary.hpp"
#include "note.hpp"
#include "version_change_block_parts.hpp"

namespace vc {
namespace {

// Relative on purpose: it resolves when the suite runs from the project root.
constexpr std::string_view reference_path = "tests/fixtures/version_changelog_block_reference.txt";
// The command that regenerates the reference file in this project.
constexpr std::string_view regenerate_command = "make reference";

// After the note for a missing file: the file in the project root, when it is there, tells
// why. Read fine there, the suite was started from another directory: the note says where to
// run from. Unreadable there, the note names what is wrong with it.
void note_why_the_file_is_missing() {
  const std::filesystem::path root(harness::project_root());
  const std::optional<std::string> problem = text_file_problem(root / reference_path);
  if (problem == "does not exist") return;
  if (problem) {
    note("NOTE: it is there in the project root, " + display(root / reference_path) + ", but " +
         *problem + ".");
    return;
  }
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  note("NOTE: it is read relative to the working directory" +
       (error ? std::string() : " (" + display(here) + ")") +
       ", and is there in the project root: run the suite from " + display(root) +
       ", as `make run` does.");
}

// Notes how the reference file relates to the live block; never fails the case.
void compare_with_reference(std::string_view reason) {
  const std::string path = display(std::filesystem::path(reference_path));
  const std::string how = " Regenerate via `" + std::string(regenerate_command) + "`.";
  const auto reference = read_text_file(std::filesystem::path(reference_path));
  if (!reference) {
    note("NOTE: reference file at " + path + " missing." + how);
    note_why_the_file_is_missing();
  } else if (trim_white_space(*reference) != trim_white_space(reason)) {
    note("NOTE: reference file at " + path + " differs from live output." + how);
  }
}

}  // namespace

VC_CASE(block_reason_matches_reference_invariants) {
  const case_frame frame(tool_version);
  const auto& root = frame.root();
  make_perch(root, "reference-perch");
  write_upgrade_fixtures(root, "1.10.9");

  const RunOutput output = run_hook(root, standard_payload);
  const std::string out = stdout_text(output);

  check(output.status.success(),
        "vyr exited non-zero: " + output.status.text() + " stderr=" + stderr_text(output));
  check(is_blank(out), "Stop hook must produce no stdout (hotfix-260517-6om); got: " + out);
  const std::string reason = require(latest_version_change_body(root, "reference-perch"),
                                     "version-change body must be in spool");
  for (const std::string_view substring : block_required_substrings) {
    check_contains(
        reason, substring,
        "reason missing required substring: " + quoted(substring) + "\nfull reason:\n" + reason);
  }
  for (const std::string_view placeholder : block_placeholders) {
    check_not_contains(reason, placeholder,
                       "reason contains unsubstituted placeholder " + quoted(placeholder) +
                           " — the tool's message template has regressed\nfull reason:\n" + reason);
  }
  compare_with_reference(reason);
}

}  // namespace vc
