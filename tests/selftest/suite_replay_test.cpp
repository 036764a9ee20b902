// A failed case's tool run replayed by hand: --keep-sandbox (or VYR_KEEP_SANDBOX=1) keeps the
// failed case's sandbox and names it, and the printed command, run by sh from elsewhere, runs
// the tool again with the same arguments, payload and environment, to the same exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_io.hpp"
#include "home_paths.hpp"
#include "suite_invocation.hpp"
#include "suite_report.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::SizeIs;

// Notes what each hook run got (arguments, standard input, environment but the shell's own
// variables), then hands the run to the faulty stand-in, which exits 3 on the hook run.
constexpr std::string_view recording_tool = R"(if [ "$1" = hook-idle ]; then
  record="$RECORD_DIR/run-$$"
  { printf 'arguments:'; printf ' [%s]' "$@"; printf '\nstdin:'; tee "$record.stdin"
    printf '\nenvironment:\n'
    env | grep -v -e '^PWD=' -e '^OLDPWD=' -e '^SHLVL=' -e '^_=' | LC_ALL=C sort
  } > "$record"
  exec "$FAULTY_VYR" "$@" < "$record.stdin"
fi
exec "$FAULTY_VYR" "$@"
)";

// The value after "  NAME: " on its line of the block, or empty.
std::string block_field(std::string_view block, std::string_view name) {
  const std::string prefix = "\n  " + std::string(name) + ": ";
  const std::size_t start = block.find(prefix);
  if (start == std::string_view::npos) return "";
  const std::size_t value = start + prefix.size();
  return std::string(block.substr(value, block.find('\n', value) - value));
}

// The records the recording tool wrote, in no particular order.
std::vector<std::string> records_in(const fs::path& directory) {
  std::vector<std::string> records;
  for (const std::string& name : selftest::directory_entries(directory)) {
    if (!name.ends_with(".stdin")) records.push_back(vc::read_file(directory / name).value_or(""));
  }
  return records;
}

struct keep_row {
  std::string label;
  std::vector<std::string> arguments;  // besides the selection
  selftest::environment_changes environment;
};

void PrintTo(const keep_row& row, std::ostream* out) {
  *out << row.label;
}

class suite_kept_sandbox : public ::testing::TestWithParam<keep_row> {};

TEST_P(suite_kept_sandbox, is_named_and_the_printed_command_replays_the_failed_run) {
  const keep_row& row = GetParam();
  const vc::temp_dir tmpdir("suite-tmpdir", "TMPDIR");
  const vc::temp_dir records("suite-records", "record directory");
  const vc::temp_dir tools("suite-tools", "stand-in directory");
  selftest::environment_changes environment{
      {"VYR_BIN", selftest::write_stand_in(tools.path(), "vyr", recording_tool).native()},
      {"FAULTY_VYR", FAULTY_VYR_PATH},
      {"RECORD_DIR", records.path().native()},
      {"VYR_FAULT", "exit_code"},
      {"VYR_FAULT_WHEN", "hook"},
      {"VYR_FAULT_TEXT", "3"}};
  environment.insert(environment.end(), row.environment.begin(), row.environment.end());
  environment = selftest::suite_environment(tmpdir.path(), environment);
  // One case fails on its hook run; the other runs only version-remind and passes.
  std::vector<std::string> arguments{"--exact", "sentinel_equal_no_emit",
                                     "version_remind_non_semver_exits_1"};
  arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
  const vc::RunOutput run = selftest::run_program(selftest::suite_path(), arguments, environment);
  const selftest::suite_report report = selftest::parse_report(run.stdout_bytes);
  ASSERT_EQ(report.named("FAILED"), std::vector<std::string>{"sentinel_equal_no_emit"})
      << run.stdout_bytes << run.stderr_bytes;
  const std::string block = report.outputs.find("sentinel_equal_no_emit")->second;
  SCOPED_TRACE("block:\n" + block);

  const std::string kept = block_field(block, "sandbox");
  ASSERT_TRUE(kept.starts_with("kept at "));
  const fs::path sandbox = kept.substr(std::string_view("kept at ").size());
  EXPECT_EQ(sandbox.parent_path(), tmpdir.path());
  EXPECT_THAT(selftest::directory_entries(tmpdir.path()), ElementsAre(sandbox.filename().native()))
      << "only the failed case's sandbox is kept";
  EXPECT_TRUE(fs::exists(vc::sentinel_path(sandbox))) << "the fixtures are still there";

  const std::string replay = block_field(block, "replay");
  const vc::RunOutput replayed =
      selftest::run_program("/bin/sh", {"-c", "cd / && " + replay}, environment);
  EXPECT_EQ(replayed.status.text(), "exit status: 3") << replayed.stderr_bytes;
  const std::vector<std::string> runs = records_in(records.path());
  ASSERT_THAT(runs, SizeIs(2)) << "the suite's hook run and the replay";
  EXPECT_EQ(runs[0], runs[1]) << "the replay got what the suite's run got";
  EXPECT_THAT(runs[0], ::testing::HasSubstr("\nQMX_HOME=" + sandbox.native() + "\n"));
}

INSTANTIATE_TEST_SUITE_P(switches, suite_kept_sandbox,
                         ::testing::Values(keep_row{"option", {"--keep-sandbox"}, {}},
                                           keep_row{
                                               "environment", {}, {{"VYR_KEEP_SANDBOX", "1"}}}),
                         ::testing::PrintToStringParamName());

}  // namespace
