/*
 * Checks that run_labeled turns a failed start into a case_failure carrying the label, yet returns
 * a completed run whatever its exit code.
 */
#include "labelled_run.hpp"

#include <gtest/gtest.h>

#include "check.hpp"
#include "probe_output.hpp"
#include "tool_commands.hpp"

namespace {

using vc::testing::probe_command;

TEST(labelled_run, a_program_that_cannot_start_fails_the_case_under_its_label) {
  auto command = probe_command({});
  // Only the program is replaced, so the start itself fails, before there is any exit status.
  command.program = "/nonexistent/version_changelog/vyr";
  try {
    vc::run_labeled(command, vc::hook_idle_label);
    FAIL() << "run_labeled started " << command.program;
  } catch (const vc::case_failure& failure) {
    EXPECT_STREQ(failure.what(),
                 "vyr hook-idle subprocess: cannot start \"/nonexistent/version_changelog/vyr\": "
                 "No such file or directory");
  }
}

TEST(labelled_run, passes_a_completed_run_through) {
  const auto output = vc::run_labeled(probe_command({"exit", "1"}), vc::version_remind_label);
  // A non-zero exit is a result for the caller to judge, not a failure.
  EXPECT_EQ(output.status.code, 1);
}

}  // namespace
