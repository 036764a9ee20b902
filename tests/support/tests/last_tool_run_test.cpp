#include "last_tool_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_io.hpp"
#include "labelled_run.hpp"
#include "sandbox.hpp"
#include "scoped_env.hpp"
#include "tool_commands.hpp"

namespace {

namespace fs = std::filesystem;

// Notes its arguments, standard input and two variables in a directory of its own, then exits 7.
constexpr std::string_view recording_script = R"(#!/bin/sh
d="$RECORD/$$"
mkdir "$d"
printf '[%s]' "$@" > "$d/arguments"
cat > "$d/stdin"
printf '%s|%s' "$ODD" "${SHOULD_GO-unset}" > "$d/environment"
exit 7
)";

// What one run noted: its arguments, standard input and environment files.
std::vector<std::string> noted(const fs::path& run) {
  return {vc::read_file(run / "arguments").value_or("(none)"),
          vc::read_file(run / "stdin").value_or("(none)"),
          vc::read_file(run / "environment").value_or("(none)")};
}

std::string replay_line(const std::string& report) {
  constexpr std::string_view prefix = "\n  replay: ";
  const std::size_t start = report.find(prefix);
  if (start == std::string::npos) return "";
  const std::size_t line = start + prefix.size();
  return report.substr(line, report.find('\n', line) - line);
}

// Every byte a payload can hold, and words and values that sh would otherwise split, expand or
// end early: the replay must hand them to the tool unchanged.
TEST(last_tool_run, replay_command_runs_the_tool_again_with_the_same_input_from_sh) {
  const vc::Sandbox directory;
  const fs::path tool = directory.root() / "tool";
  vc::write_file(tool, std::string(recording_script));
  fs::permissions(tool, fs::perms::owner_all);
  const fs::path records = directory.root() / "records";
  fs::create_directory(records);
  const vc::scoped_env should_go("SHOULD_GO", "inherited");

  std::string payload;
  for (int byte = 0; byte < 256; ++byte) payload += static_cast<char>(byte);
  payload += "%s %% \\n '\"$HOME`id`";
  vc::process_command command;
  command.program = tool.native();
  command.arg("it's").arg("a  b").arg("%s\\n").arg("").arg("$(id)");
  command.env("RECORD", records.native())
      .env("ODD", "it's \"x\" $HOME `id` \\ %\n")
      .env_remove("SHOULD_GO")
      .stdin_payload(payload);
  EXPECT_EQ(vc::run_labeled(command, vc::hook_idle_label).status.code, 7);
  const std::string replay = replay_line(vc::last_tool_run_report());
  vc::forget_last_tool_run();
  ASSERT_FALSE(replay.empty()) << vc::last_tool_run_report();

  vc::process_command sh;
  sh.program = "/bin/sh";
  sh.arg("-c").arg("cd / && " + replay);
  EXPECT_EQ(vc::run(sh).status.code, 7) << replay;

  std::vector<fs::path> runs(fs::directory_iterator(records), fs::directory_iterator{});
  ASSERT_EQ(runs.size(), 2u) << replay;
  EXPECT_EQ(noted(runs[0]), noted(runs[1])) << replay;
  EXPECT_EQ(noted(runs[0])[1], payload);
  EXPECT_EQ(noted(runs[0])[2], "it's \"x\" $HOME `id` \\ %\n|unset");
}

}  // namespace
