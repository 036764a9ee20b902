// What a failed case reports: the line of the failing check itself (and which run, in the case
// that runs the tool twice), and after the message a block describing the last tool run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "file_io.hpp"
#include "sandbox.hpp"
#include "suite_invocation.hpp"
#include "suite_report.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The output block of the case, or "(no block)".
std::string block_of(const selftest::suite_run& run, std::string_view case_name) {
  const selftest::suite_report report = selftest::parse_report(run.output.stdout_bytes);
  // A case that passed, or never ran, may have no entry. The placeholder returned for it does not
  // start with "failed at ", so failure_location() turns it into nullopt and the test stops there
  // with the placeholder in its trace.
  const auto block = report.outputs.find(case_name);
  return block == report.outputs.end() ? "(no block)" : block->second;
}

// "FILE:LINE" from the block's "failed at FILE:LINE:" line.
std::optional<std::pair<std::string, int>> failure_location(std::string_view block) {
  constexpr std::string_view prefix = "failed at ";
  if (!block.starts_with(prefix)) return std::nullopt;
  // If the block has no newline, find() gives npos, the count stays huge after the subtraction,
  // and substr() clamps it to the rest of the block.
  const std::string_view line = block.substr(prefix.size(), block.find('\n') - prefix.size());
  // The search starts one character before the last, so it skips the closing colon and finds the
  // one ahead of the number. In "tests/a.cpp:12:" (15 characters) it starts at index 13 and stops
  // at 11; the digits are then the 15 - 11 - 2 = 2 characters from index 12, "12".
  const std::size_t colon = line.rfind(':', line.size() - 2);
  if (!line.ends_with(':') || colon == std::string_view::npos) return std::nullopt;
  int number = 0;
  const std::string_view digits = line.substr(colon + 1, line.size() - colon - 2);
  if (std::from_chars(digits.data(), digits.data() + digits.size(), number).ec != std::errc()) {
    return std::nullopt;
  }
  return std::pair{std::string(line.substr(0, colon)), number};
}

// Lines first to first + count - 1 of the file, joined.
std::string source_lines(const fs::path& file, int first, int count) {
  // An unreadable file counts as empty, so the caller gets an empty string rather than an error.
  std::istringstream lines(vc::read_file(file).value_or(""));
  std::string line;
  std::string joined;
  for (int number = 1; std::getline(lines, line); ++number) {
    // Line numbers start at 1, as in the reported location. Each line gets its newline back, even
    // a last line that had none, so a one-line result is a true prefix of a longer one from the
    // same start.
    if (number >= first && number < first + count) joined += line + "\n";
  }
  return joined;
}

struct located_failure {
  std::string label;
  // Serves both as the --exact filter for the suite and as the key under which the report is
  // searched.
  std::string case_name;
  selftest::environment_changes environment;
  std::string message;  // the failure's first line
  std::string check;    // the start of the check's own text in the source
  std::string during;   // the run line, or empty when the case runs the tool once
};

// PrintToStringParamName() builds the test's name from this output, so labels must be unique
// within the table and hold only letters, digits and underscores.
void PrintTo(const located_failure& row, std::ostream* out) {
  *out << row.label;
}

// The environment that puts the faulty tool in place of the real one: what goes wrong, in which
// situation, and the text that goes with it.
selftest::environment_changes fault(std::string effect, std::string when, std::string text) {
  return {{"VYR_BIN", FAULTY_VYR_PATH},
          {"VYR_FAULT", std::move(effect)},
          {"VYR_FAULT_WHEN", std::move(when)},
          {"VYR_FAULT_TEXT", std::move(text)}};
}

// The run_a and run_b rows expect the same check text and differ in the situation that sets off
// the fault. The source line alone may not tell the two runs apart, which is why they also expect
// a "during run" line.
const located_failure located_failures[] = {
    {"exit_check", "version_remind_rollback_round_trip", fault("exit_code", "remind", "1"),
     "exit non-zero: exit status: 1", "\"exit non-zero: \"", ""},
    {"sentinel_check", "version_remind_rollback_round_trip",
     fault("sentinel_rewritten", "remind", "1.2.3"),
     "sentinel rolled back to 1.10.9; got: ", "\"sentinel rolled back to 1.10.9; got: \"", ""},
    {"run_a", "malformed_sentinel_treated_as_first_install",
     fault("stdout", "sentinel_malformed", "noise"),
     "malformed sentinel must NOT trigger stdout (hotfix-260517-6om); got: noise",
     "\" must NOT trigger stdout", "during run A"},
    // What the tool wrote reaches the console with its control characters escaped, as in the
    // block below the message; printable text is shown as it is.
    {"run_a_control_characters", "malformed_sentinel_treated_as_first_install",
     fault("stdout", "sentinel_malformed", "\x01\x1b[31mnoise\r\t\"x\"\\"),
     "malformed sentinel must NOT trigger stdout (hotfix-260517-6om); got: "
     "\\u0001\\u001b[31mnoise\\r\\t\"x\"\\",
     "\" must NOT trigger stdout", "during run A"},
    {"run_b", "malformed_sentinel_treated_as_first_install",
     fault("stdout", "sentinel_unparsable", "noise"),
     "malformed JSON sentinel must NOT trigger stdout (hotfix-260517-6om); got: noise",
     "\" must NOT trigger stdout", "during run B"},
};

class suite_failure_location : public ::testing::TestWithParam<located_failure> {};

// Runs the suite on one case with a faulty tool, takes the location from the case's block, and
// then looks up that line in the source tree. The expected line number is therefore never written
// down here, and edits that move a check do not break the table.
TEST_P(suite_failure_location, is_the_line_of_the_failing_check_in_console_and_xml) {
  const located_failure& row = GetParam();
  const vc::Sandbox reports;
  const fs::path xml = reports.root() / "report.xml";
  const selftest::suite_run run = selftest::run_suite(
      {"--gtest_output=xml:" + xml.native(), "--exact", row.case_name}, row.environment);
  const std::string block = block_of(run, row.case_name);
  SCOPED_TRACE("block:\n" + block);

  const auto location = failure_location(block);
  // Has to be fatal, since the next line dereferences the optional.
  ASSERT_TRUE(location.has_value());
  const auto& [file, line] = *location;
  EXPECT_TRUE(file.starts_with("tests/version_changelog/cases_")) << file;
  // Three lines are read because a check may be spread over several, with its text below the line
  // that opens it.
  const std::string source = source_lines(fs::path(PROJECT_ROOT) / file, line, 3);
  EXPECT_THAT(source, StartsWith(source_lines(fs::path(PROJECT_ROOT) / file, line, 1)));
  // This also catches a wrong path: with an unreadable file both excerpts are empty and the prefix
  // comparison above passes, but an empty string does not contain "check".
  EXPECT_THAT(source_lines(fs::path(PROJECT_ROOT) / file, line, 1), HasSubstr("check"))
      << "the reported line starts the check:\n"
      << source;
  EXPECT_THAT(source, HasSubstr(row.check)) << "the check's text follows at once:\n" << source;

  const std::string after_location = block.substr(block.find('\n') + 1);
  EXPECT_THAT(after_location, StartsWith(row.message)) << "the message comes first, unchanged";
  if (row.during.empty()) {
    EXPECT_THAT(block, ::testing::Not(HasSubstr("during run")));
  } else {
    // The newlines on both sides require the run line to stand alone, not merely to appear inside
    // other text.
    EXPECT_THAT(block, HasSubstr("\n" + row.during + "\n"));
  }
  // The XML must name the same file and line as the console. The newline after the location
  // appears as a character reference, because a raw one in an attribute would be read back as a
  // space.
  EXPECT_THAT(vc::read_file(xml).value_or("(no file)"),
              HasSubstr("message=\"" + file + ":" + std::to_string(line) + "&#x0A;"));
  EXPECT_THAT(run.left_behind, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(checks, suite_failure_location, ::testing::ValuesIn(located_failures),
                         ::testing::PrintToStringParamName());

struct run_block_row {
  std::string label;
  std::string stand_in;  // the script's body
  selftest::environment_changes environment;
  std::string block;        // "{tool}" stands for the stand-in's path
  // Put directly before the tool's path in the replay command, so a value that is not empty must
  // end in a space. Left empty, it makes the placeholder vanish.
  std::string runner = {};  // the runner's words as the replay command gives them
};

void PrintTo(const run_block_row& row, std::ostream* out) {
  *out << row.label;
}

// This string and remind_replay must stay above run_block_rows: objects at namespace scope are
// initialized from top to bottom within a file, and the table concatenates both while it is built.
const std::string remind_failure = "exit non-zero: exit status: 1\n";

// What follows the streams of a version-remind run: no input, the environment it got, and a
// command that replays it ("{sandbox}" stands for the case's sandbox, {runner} for the runner).
const std::string remind_replay =
    "  stdin: (empty)\n"
    "  environment set: CLAUDE_PLUGIN_ROOT={sandbox} QMX_OVERRIDE_PKG_VERSION=1.10.10 "
    "QMX_HOME={sandbox} HOME={sandbox} USERPROFILE={sandbox} QMX_TRAMPOLINE_GUARD=1\n"
    "  environment removed: (none)\n"
    "  sandbox: removed (--keep-sandbox or VYR_KEEP_SANDBOX=1 keeps it)\n"
    "  replay: env CLAUDE_PLUGIN_ROOT={sandbox} QMX_OVERRIDE_PKG_VERSION=1.10.10 "
    "QMX_HOME={sandbox} HOME={sandbox} USERPROFILE={sandbox} QMX_TRAMPOLINE_GUARD=1 "
    "{runner}{tool} version-remind 1.10.9 </dev/null\n";

// The text with every occurrence of `from` replaced by `to`.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that itself contains `from` is
  // not expanded again. `from` must not be empty, as an empty string matches everywhere and the
  // loop would not end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// Sizes count the raw bytes, not the escaped form: ESC, "[31m", "red", a tab and \001 make 1 + 4 +
// 3 + 1 + 1 = 10. The stderr of 4097 bytes is one past the limit of 4096, the smallest output that
// gets cut. The killed row spells out its first line because remind_failure names an exit status.
const run_block_row run_block_rows[] = {
    {"stderr_and_exit_1",
     "printf 'vyr: cannot record\\n' >&2; exit 1\n",
     {},
     remind_failure +
         "last tool run:\n"
         "  arguments: version-remind 1.10.9\n"
         "  executable: {tool}\n"
         "  ended: exit status: 1\n"
         "  stdout: (empty)\n"
         "  stderr: \"vyr: cannot record\\n\" (19 bytes)\n" +
         remind_replay},
    {"runner_named",
     "printf 'out' ; printf '\\033[31mred\\t\\001' >&2; exit 1\n",
     {{"VYR_RUNNER", R"(env "FOO=a b")"}},
     remind_failure +
         "last tool run:\n"
         "  arguments: version-remind 1.10.9\n"
         "  executable: {tool}\n"
         "  runner: env \"FOO=a b\"\n"
         "  ended: exit status: 1\n"
         "  stdout: \"out\" (3 bytes)\n"
         "  stderr: \"\\u001b[31mred\\t\\u0001\" (10 bytes)\n" +
         remind_replay,
     "env 'FOO=a b' "},
    {"streams_cut_at_4_KiB",
     "head -c 5000 /dev/zero | tr '\\0' o; head -c 4097 /dev/zero | tr '\\0' e >&2; exit 1\n",
     {},
     remind_failure +
         "last tool run:\n"
         "  arguments: version-remind 1.10.9\n"
         "  executable: {tool}\n"
         "  ended: exit status: 1\n"
         "  stdout: \"" +
         std::string(4096, 'o') +
         "\" (first 4096 of 5000 bytes)\n"
         "  stderr: \"" +
         std::string(4096, 'e') + "\" (first 4096 of 4097 bytes)\n" + remind_replay},
    {"killed_by_a_signal",
     "kill -KILL $$\n",
     {},
     "exit non-zero: signal: 9 (SIGKILL)\n"
     "last tool run:\n"
     "  arguments: version-remind 1.10.9\n"
     "  executable: {tool}\n"
     "  ended: signal: 9 (SIGKILL)\n"
     "  stdout: (empty)\n"
     "  stderr: (empty)\n" +
         remind_replay},
};

class suite_run_block : public ::testing::TestWithParam<run_block_row> {};

// Compares the whole text after the location line, so an added, missing or reordered line in the
// run's description fails the test.
TEST_P(suite_run_block, follows_the_message_with_the_last_run) {
  const run_block_row& row = GetParam();
  const vc::Sandbox tools;
  const fs::path tool = selftest::write_stand_in(tools.root(), "vyr-stand-in", row.stand_in);
  selftest::environment_changes environment{{"VYR_BIN", tool.native()}};
  environment.insert(environment.end(), row.environment.begin(), row.environment.end());
  const selftest::suite_run run =
      selftest::run_suite({"--exact", "version_remind_rollback_round_trip"}, environment);
  const std::string block = block_of(run, "version_remind_rollback_round_trip");

  const std::string sandbox_prefix = run.tmpdir.native() + "/version_changelog-";
  const std::size_t sandbox_at = block.find(sandbox_prefix);
  // Fatal because substr() below would throw if given npos as its start.
  ASSERT_NE(sandbox_at, std::string::npos) << block;
  // The sandbox's name ends in six characters that differ from run to run, so the path is taken
  // from the block itself and then required everywhere the expected text says {sandbox}.
  const std::string sandbox = block.substr(sandbox_at, sandbox_prefix.size() + 6);
  const std::string expected =
      replaced(replaced(replaced(row.block, "{tool}", tool.native()), "{runner}", row.runner),
               "{sandbox}", sandbox);
  const std::string after_location = block.substr(block.find('\n') + 1);
  EXPECT_EQ(after_location, expected + "\n\n");
  // This is the status of the suite, which stays the same whether the tool exited with 1 or was
  // killed.
  EXPECT_EQ(run.output.status.text(), "exit status: 101");
  EXPECT_THAT(run.left_behind, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(tools, suite_run_block, ::testing::ValuesIn(run_block_rows),
                         ::testing::PrintToStringParamName());

}  // namespace
