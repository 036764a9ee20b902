// The suite's command line from outside: selection, listing, help, refusals, exit statuses, the
// closing counts, the XML report, and ctest running each case as a test of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "file_io.hpp"
#include "root_files.hpp"
#include "suite_cases.hpp"
#include "suite_invocation.hpp"
#include "suite_report.hpp"
#include "text_replace.hpp"
#include "text_view.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

using result_line = std::pair<std::string, std::string>;

// Keeps the order of suite_cases, and the rows below expect reports in that order, so suite_cases
// has to be in name order.
std::vector<result_line> all_passing() {
  std::vector<result_line> results;
  for (const std::string_view name : selftest::suite_cases) results.emplace_back(name, "ok");
  return results;
}

std::string_view without_leading_spaces(std::string_view text) {
  // For an empty or all-space text the search gives npos; min turns that into the full size, so
  // the result is an empty view instead of an out-of-range prefix.
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  return text;
}

// The test number at the start of a ctest line, and what follows it after the separator.
std::optional<std::pair<std::string, std::string_view>> numbered(std::string_view line,
                                                                 std::string_view separator) {
  // A line of digits alone gives npos, capped here to its length; the separator test below then
  // refuses it.
  const std::size_t digits = std::min(line.find_first_not_of("0123456789"), line.size());
  if (digits == 0 || !line.substr(digits).starts_with(separator)) return std::nullopt;
  // With ": " as separator, "12: ok" gives "12" and "ok". The number is copied but the rest is a
  // view into the line, so the line must outlive the result.
  return std::pair{std::string(line.substr(0, digits)), line.substr(digits + separator.size())};
}

// The case of a ctest line "<word> [#]N: version_changelog.NAME" ("Test  #3: ...", "Start 3: ...").
std::optional<std::pair<std::string, std::string>> suite_test(std::string_view line,
                                                              std::string_view word) {
  // Traced for "  Test  #3: version_changelog.floors" and the word "Test": the indent goes, then
  // the word, then the padding before the number, then '#', which leaves 3 and "floors". ctest
  // pads numbers to align them, hence the second strip.
  line = without_leading_spaces(line);
  if (!line.starts_with(word)) return std::nullopt;
  line = without_leading_spaces(line.substr(word.size()));
  if (line.starts_with('#')) line.remove_prefix(1);
  const auto test = numbered(line, ": version_changelog.");
  // A line that ends right after the prefix names no case and is refused like one without a
  // number.
  if (!test || test->second.empty()) return std::nullopt;
  return std::pair{test->first, std::string(test->second)};
}

// One command line that runs cases, and the report it must give.
struct run_row {
  // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  std::string label;
  std::vector<std::string> arguments;
  std::vector<result_line> results;  // in report order
  // In every row below this and the size of results add up to the sixteen cases; the mismatch row
  // has 3 + 13. A new case changes these numbers too.
  std::size_t filtered_out;
  selftest::environment_changes environment = {};
};

// GoogleTest finds this by argument-dependent lookup. PrintToStringParamName makes the test's name
// from what it prints, so it must print the bare label and nothing else.
void PrintTo(const run_row& row, std::ostream* out) {
  *out << row.label;
}

// The rollback case fails: its version-remind run exits 1.
const selftest::environment_changes rollback_fails = {
    {"VYR_BIN", FAULTY_VYR_PATH},
    {"VYR_FAULT", "exit_code"},
    {"VYR_FAULT_WHEN", "remind"},
    {"VYR_FAULT_TEXT", "1"},
};

// The last row copies rollback_fails, so that has to stay defined above the table. In the empty
// shard row GoogleTest gives shard 16 of 17 the tests whose index modulo 17 is 16; sixteen cases
// have indexes 0 to 15, so none falls there.
const std::vector<run_row> run_rows = {
    {"no_filter_runs_all_sixteen_in_name_order", {}, all_passing(), 0},
    {"one_thread_runs_all_sixteen_in_name_order", {"--test-threads", "1"}, all_passing(), 0},
    {"substring_filter",
     {"mismatch"},
     {{"multi_step_mismatch_emits_block_with_step_count", "ok"},
      {"single_step_mismatch_emits_block", "ok"},
      {"stop_hook_produces_no_stdout_on_mismatch", "ok"}},
     13},
    {"two_filters_select_either",
     {"version_remind", "no_perch"},
     {{"no_perch_skips_emission", "ok"},
      {"version_remind_missing_arg_exits_nonzero", "ok"},
      {"version_remind_non_semver_exits_1", "ok"},
      {"version_remind_rollback_round_trip", "ok"}},
     12},
    {"skip_after_filter",
     {"mismatch", "--skip", "multi_step"},
     {{"single_step_mismatch_emits_block", "ok"},
      {"stop_hook_produces_no_stdout_on_mismatch", "ok"}},
     14},
    {"exact_whole_name",
     {"--exact", "sentinel_equal_no_emit"},
     {{"sentinel_equal_no_emit", "ok"}},
     15},
    // More shards than cases: this shard is empty, and that is not a selection of nothing.
    {"empty_shard_passes", {}, {}, 16, {{"GTEST_TOTAL_SHARDS", "17"}, {"GTEST_SHARD_INDEX", "16"}}},
    {"exact_skip_alone",
     {"--exact", "--skip", "version_remind_rollback_round_trip", "--skip", "no_perch"},
     [] {
       // --exact makes --skip compare whole names as well: "no_perch" is no case's full name and
       // removes nothing, so only the rollback case goes and 15 run.
       auto results = all_passing();
       std::erase(results, result_line{"version_remind_rollback_round_trip", "ok"});
       return results;
     }(),
     1},
    // An opt-out for scripts that take a plain 0 for an empty selection.
    {"no_tests_pass_runs_nothing_and_exits_0", {"nomatch", "--no-tests=pass"}, {}, 16},
    {"failing_case_exits_101",
     {"version_remind"},
     {{"version_remind_missing_arg_exits_nonzero", "ok"},
      {"version_remind_non_semver_exits_1", "ok"},
      {"version_remind_rollback_round_trip", "FAILED"}},
     13,
     rollback_fails},
};

class suite_runs : public ::testing::TestWithParam<run_row> {};

// Everything expected is derived from the row: its results give the announced count, the passed
// and failed counts and the exit status, so a row cannot contradict itself except in filtered_out.
TEST_P(suite_runs, report_the_selected_cases_in_name_order_with_their_counts) {
  const run_row& row = GetParam();
  const selftest::suite_run run = selftest::run_suite(row.arguments, row.environment);
  const std::string& out = run.output.stdout_bytes;
  // Puts the suite's whole output beside every failure reported from here on.
  SCOPED_TRACE("suite stdout:\n" + out);
  const selftest::suite_report report = selftest::parse_report(out);

  // Checked apart from the result lines, so a case that is announced but never reported shows up
  // as a difference between the two.
  EXPECT_EQ(report.announced, row.results.size());
  // Compares position by position, so a wrong order fails just as a wrong result does.
  EXPECT_THAT(report.results, ElementsAreArray(row.results));
  std::size_t failed = 0;
  for (const auto& [name, result] : row.results) failed += result == "FAILED" ? 1 : 0;
  // The failing row has three results, one of them FAILED, and so expects "test result: FAILED. 2
  // passed; 1 failed; 0 ignored; 0 measured; 13 filtered out; finished in ". Only the start is
  // compared because the duration after it varies.
  EXPECT_THAT(report.closing_line,
              StartsWith("test result: " + std::string(failed == 0 ? "ok" : "FAILED") + ". " +
                         std::to_string(row.results.size() - failed) + " passed; " +
                         std::to_string(failed) + " failed; 0 ignored; 0 measured; " +
                         std::to_string(row.filtered_out) + " filtered out; finished in "));
  EXPECT_EQ(run.output.status.text(), failed == 0 ? "exit status: 0" : "exit status: 101");
  EXPECT_EQ(run.output.stderr_bytes, "");
  // Holds for the row with a failing case too: a failure must not leave a sandbox behind.
  EXPECT_THAT(run.left_behind, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(command_lines, suite_runs, ::testing::ValuesIn(run_rows),
                         ::testing::PrintToStringParamName());

// One listing command line, and the listing it prints.
struct listing_row {
  std::string label;
  std::vector<std::string> arguments;
  // The complete stdout, compared byte for byte, final newline included.
  std::string listing;
};

void PrintTo(const listing_row& row, std::ostream* out) {
  *out << row.label;
}

std::string every_case_listed() {
  std::string all;
  for (const std::string_view name : selftest::suite_cases) all += std::string(name) + ": test\n";
  // The last case already ends its line, so the leading newline makes the blank line before the
  // count. The 16 is written out and has to follow suite_cases when that changes.
  return all + "\n16 tests, 0 benchmarks\n";
}

// The last row shows both filters at work: "version_remind" selects three cases, the patterns
// after '-' take out the non_semver and the missing_arg ones, and the rollback case is left. One
// case is counted as "1 test", without the plural.
const listing_row listing_rows[] = {
    {"all", {"--list"}, every_case_listed()},
    {"name_filter",
     {"--list", "floors"},
     "step_count_floors_to_one_when_changelog_missing_new_entry: test\n\n1 test, 0 benchmarks\n"},
    // What would run: GoogleTest's filter too, positive and negative patterns.
    {"googletest_filter",
     {"--list", "--gtest_filter=*floors*"},
     "step_count_floors_to_one_when_changelog_missing_new_entry: test\n\n1 test, 0 benchmarks\n"},
    {"name_and_negative_googletest_filter",
     {"--list", "version_remind", "--gtest_filter=-*non_semver*:*missing*"},
     "version_remind_rollback_round_trip: test\n\n1 test, 0 benchmarks\n"},
};

class suite_list : public ::testing::TestWithParam<listing_row> {};

TEST_P(suite_list, names_the_selected_cases_then_the_count_and_runs_nothing) {
  const selftest::suite_run run = selftest::run_suite(GetParam().arguments);
  // Equality on the whole output also proves that no report is mixed into the listing.
  EXPECT_EQ(run.output.stdout_bytes, GetParam().listing);
  EXPECT_EQ(run.output.stderr_bytes, "");
  EXPECT_EQ(run.output.status.text(), "exit status: 0");
  EXPECT_THAT(run.left_behind, IsEmpty()) << "listing creates no sandbox";
}

INSTANTIATE_TEST_SUITE_P(command_lines, suite_list, ::testing::ValuesIn(listing_rows),
                         ::testing::PrintToStringParamName());

class suite_help : public ::testing::TestWithParam<std::string> {};

TEST_P(suite_help, prints_usage_on_stdout_and_exits_0) {
  // The filter would select cases by itself, so this also shows that the help flag wins over a
  // selection.
  const selftest::suite_run run = selftest::run_suite({GetParam(), "mismatch"});
  EXPECT_EQ(run.output.status.text(), "exit status: 0");
  EXPECT_EQ(run.output.stderr_bytes, "");
  EXPECT_THAT(run.output.stdout_bytes, HasSubstr("Usage:"));
  for (const char* option : {"--exact", "--skip", "--list", "--test-threads", "--run-timeout",
                             "--nocapture", "--show-output", "--quiet", "--color", "--gtest_",
                             "VYR_BIN", "VYR_RUNNER", "VYR_RUN_TIMEOUT", "from the project root"}) {
    // Looks for the names only, so the help's wording and layout can change without touching this
    // test.
    EXPECT_THAT(run.output.stdout_bytes, HasSubstr(option));
  }
  // Applies to the help's own prose as well: a sentence there with "running " in it would fail
  // this.
  EXPECT_THAT(run.output.stdout_bytes, ::testing::Not(HasSubstr("running "))) << "runs nothing";
  EXPECT_THAT(run.left_behind, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(flags, suite_help, ::testing::Values("--help", "-h"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // GoogleTest accepts no dashes in a test's name, so the flags
                           // themselves cannot serve as names.
                           return info.param == "-h" ? std::string("short") : std::string("long");
                         });

// One command line the suite refuses, and what its error line must name. "{dir}" stands for a
// directory holding "typo-flags", a flag file with a typo, and no "missing-flags".
struct refusal_row {
  std::string label;
  std::vector<std::string> arguments;
  // Only has to occur somewhere in the error line; "{dir}" is replaced here as in the arguments,
  // so a path can be matched in full.
  std::string named;
  // Values may hold "{dir}" too; names are passed on unchanged.
  selftest::environment_changes environment = {};
};

void PrintTo(const refusal_row& row, std::ostream* out) {
  *out << row.label;
}

// Each row is refused with the same form of answer and differs only in what must be named. For the
// flag file with a typo that is the misspelling inside the file, which shows that its contents are
// checked and not just its presence. The report under /proc cannot be created even by root, so
// that row does not depend on who runs the tests.
const std::vector<refusal_row> refusal_rows = {
    {"unknown_option", {"--frobnicate"}, "frobnicate"},
    {"unknown_option_with_value", {"mismatch", "--frobnicate=1"}, "frobnicate"},
    {"zero_threads", {"--test-threads", "0"}, "--test-threads"},
    {"threads_not_a_number", {"--test-threads", "two"}, "two"},
    {"threads_missing", {"--test-threads"}, "test-threads"},
    {"unknown_color", {"--color", "purple"}, "purple"},
    {"flag_with_value", {"--exact=yes"}, "exact"},
    {"option_twice", {"--list", "--list"}, "list"},
    // GoogleTest answers a flag it cannot take with its help and exit status 0.
    {"unknown_googletest_flag", {"--gtest_ouptut=xml:report.xml"}, "gtest_ouptut"},
    {"unknown_googletest_flag_after_a_filter", {"mismatch", "--gtest_filters=*"}, "gtest_filters"},
    {"googletest_value_missing", {"--gtest_output"}, "gtest_output"},
    {"googletest_number_malformed", {"--gtest_repeat=twice"}, "twice"},
    {"zero_run_timeout", {"--run-timeout", "0"}, "--run-timeout"},
    {"run_timeout_not_a_number", {"--run-timeout", "soon"}, "soon"},
    {"negative_run_timeout_from_the_environment",
     {},
     "VYR_RUN_TIMEOUT",
     {{"VYR_RUN_TIMEOUT", "-5"}}},
    // A flag file is checked like flags given directly (GoogleTest: help and 0, or an abort).
    {"flag_file_with_a_typo", {"--gtest_flagfile={dir}/typo-flags"}, "gtest_ouptut"},
    {"flag_file_missing", {"--gtest_flagfile={dir}/missing-flags"}, "{dir}/missing-flags"},
    // A selection that runs nothing would pass having checked nothing.
    {"filter_matching_nothing", {"nomatch"}, "no case name contains 'nomatch'"},
    {"exact_name_matching_nothing",
     {"--exact", "sentinel_equal"},
     "no case is named 'sentinel_equal'"},
    {"listing_nothing", {"--list", "--exact", "floors"}, "no case is named 'floors'"},
    {"googletest_filter_matching_nothing",
     {"--gtest_filter=*nomatch*"},
     "--gtest_filter=*nomatch*"},
    {"skip_leaving_nothing",
     {"mismatch", "--skip", "mismatch"},
     "--skip 'mismatch' leaves no case"},
    {"no_tests_fail_keeps_refusing",
     {"nomatch", "--no-tests=fail"},
     "no case name contains 'nomatch'"},
    {"no_tests_unknown_choice", {"--no-tests=skip"}, "--no-tests must be fail or pass (was skip)"},
    // A typo is answered with what it was most likely meant to be.
    {"option_typo_suggested", {"--keep-sandbx"}, "'keep-sandbx' (did you mean '--keep-sandbox'?)"},
    {"filter_typo_suggested",
     {"--exact", "sentinel_equal_no_emt"},
     "'sentinel_equal_no_emt' (did you mean 'sentinel_equal_no_emit'?)"},
    // A tool that cannot run, or a report that cannot be written, would fail every case alike
    // or be missing at the end: refused before any case runs.
    {"tool_missing",
     {},
     "VYR_BIN names \"{dir}/no-such-vyr\", which is not a file",
     {{"VYR_BIN", "{dir}/no-such-vyr"}}},
    {"tool_not_executable",
     {},
     "VYR_BIN names \"{dir}/not-executable-vyr\", which is not executable",
     {{"VYR_BIN", "{dir}/not-executable-vyr"}}},
    {"runner_that_cannot_be_split",
     {},
     "VYR_RUNNER \"valgrind 'oops\" cannot be split into words",
     {{"VYR_RUNNER", "valgrind 'oops"}}},
    {"unknown_report_format",
     {"--gtest_output=junit:{dir}/r.xml"},
     "unknown report format 'junit'"},
    {"report_that_cannot_be_written",
     {"--gtest_output=xml:/proc/r.xml"},
     "cannot write the report /proc/r.xml: "},
};

class suite_refusal : public ::testing::TestWithParam<refusal_row> {};

TEST_P(suite_refusal, is_one_error_line_on_stderr_nothing_on_stdout_and_exit_101) {
  const vc::Sandbox files;
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the suite starts. Its first line is a valid flag that selects cases, which leaves the second
  // as the only thing to refuse.
  std::ofstream(files.root() / "typo-flags")
      << "--gtest_filter=*mismatch*\n--gtest_ouptut=xml:report.xml\n";
  // The table is built before this sandbox exists, so its path can only be filled in here, once
  // per test.
  const auto with_dir = [&](const std::string& text) {
    return vc::replace_all(text, "{dir}", files.root().native());
  };
  // The row that names this file relies on it being created without execute permission; otherwise
  // the refusal it expects would not come.
  vc::write_file(files.root() / "not-executable-vyr", "a tool that cannot be started\n");
  std::vector<std::string> arguments;
  for (const std::string& argument : GetParam().arguments) arguments.push_back(with_dir(argument));
  selftest::environment_changes environment;
  for (const auto& [name, value] : GetParam().environment) {
    // An absent value stays absent instead of becoming an empty string, since an unset variable
    // and an empty one are different things to the suite's environment.
    environment.emplace_back(name, value ? std::optional(with_dir(*value)) : std::nullopt);
  }
  const selftest::suite_run run = selftest::run_suite(arguments, environment);
  EXPECT_EQ(run.output.status.text(), "exit status: 101");
  EXPECT_EQ(run.output.stdout_bytes, "");
  const std::string& err = run.output.stderr_bytes;
  EXPECT_THAT(err, StartsWith("error: "));
  EXPECT_THAT(err, ::testing::EndsWith("\n"));
  // Together with the newline required at the end, a count of one rules out a line break inside
  // the message.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "exactly one line: " << err;
  EXPECT_THAT(err, ::testing::EndsWith(". Try '--help'.\n"));
  // Expanded by the same function as the arguments, so "{dir}/missing-flags" is looked for under
  // the very path the suite was given.
  EXPECT_THAT(err, HasSubstr(with_dir(GetParam().named)));
  EXPECT_THAT(run.left_behind, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(command_lines, suite_refusal, ::testing::ValuesIn(refusal_rows),
                         ::testing::PrintToStringParamName());

// Output that cannot be written (here, to a full device) is one error line and a failure, never
// a silent success.
struct full_device_row {
  std::string label;
  std::vector<std::string> arguments;
  // The words between "error: cannot write " and " to standard output"; each kind of output has
  // its own.
  std::string what;
};

void PrintTo(const full_device_row& row, std::ostream* out) {
  *out << row.label;
}

class suite_output_to_full_device : public ::testing::TestWithParam<full_device_row> {};

// Writes to /dev/full fail with "no space left on device", though opening it succeeds, so the
// suite starts normally and only finds out when its output is written or flushed.
TEST_P(suite_output_to_full_device, fails_with_one_line) {
  const full_device_row& row = GetParam();
  // With sh -c the first word after the script is $0, here the suite's path, and the rest are
  // "$@", the row's arguments, quoted so that each stays one word. exec puts the suite in the
  // shell's place, so the status and stderr checked below are the suite's own.
  std::vector<std::string> arguments{"-c", "exec \"$0\" \"$@\" > /dev/full",
                                     selftest::suite_path()};
  arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
  const vc::Sandbox tmpdir;
  const vc::RunOutput output =
      selftest::run_program("/bin/sh", arguments, selftest::suite_environment(tmpdir.root(), {}));
  EXPECT_EQ(output.status.text(), "exit status: 101");
  // Leaves the end of the line open, where a reason from the system may follow.
  EXPECT_THAT(output.stderr_bytes,
              StartsWith("error: cannot write " + row.what + " to standard output"));
  EXPECT_EQ(std::count(output.stderr_bytes.begin(), output.stderr_bytes.end(), '\n'), 1)
      << output.stderr_bytes;
}

INSTANTIATE_TEST_SUITE_P(
    outputs, suite_output_to_full_device,
    ::testing::Values(full_device_row{"help", {"--help"}, "the help"},
                      full_device_row{"list", {"--list"}, "the list"},
                      full_device_row{"run", {"--exact", "sentinel_equal_no_emit"}, "the report"}),
    ::testing::PrintToStringParamName());

// The reference file is read relative to the working directory (the note for a missing one is
// the suite's own words): started elsewhere, a second note says where to run from.
TEST(suite_reference_note, from_another_directory_says_to_run_from_the_project_root) {
  // Separate from tmpdir, so that the working directory is not also the place where the suite puts
  // its sandboxes.
  const vc::Sandbox elsewhere;
  const vc::Sandbox tmpdir;
  // "sh" fills $0, so the directory is $1 and the suite $2. A failing cd ends the command there,
  // and the suite is never run from the wrong directory.
  const vc::RunOutput output = selftest::run_program(
      "/bin/sh",
      {"-c",
       "cd \"$1\" && exec \"$2\" --exact block_reason_matches_reference_invariants --nocapture",
       "sh", elsewhere.root().native(), selftest::suite_path()},
      selftest::suite_environment(tmpdir.root(), {}));
  // A missing reference file earns notes but does not fail the case.
  EXPECT_EQ(output.status.text(), "exit status: 0") << output.stdout_bytes;
  // Compared in full, so a third note would fail too. PROJECT_ROOT joins the string literals
  // around it and must therefore be a literal itself.
  EXPECT_EQ(output.stderr_bytes,
            "NOTE: reference file at tests/fixtures/version_changelog_block_reference.txt missing. "
            "Regenerate via `make reference`.\n"
            "NOTE: it is read relative to the working directory (" +
                elsewhere.root().native() +
                "), and is there in the project root: run the suite from " PROJECT_ROOT
                ", as `make run` does.\n");
}

TEST(suite_without_pidfd, waits_plainly_for_each_tool_run_and_passes) {
  const selftest::suite_run run = selftest::run_suite_under(WITHOUT_PIDFD_PATH, {"mismatch"});
  // Read as the wrapper's word that it could not set up the refusal: the suite ends with 0 or 101
  // in the tests here, so 77 is not mistaken for a result of its own.
  if (run.output.status.code == 77) {
    GTEST_SKIP() << "pidfd_open cannot be refused here: " << run.output.stderr_bytes;
  }
  SCOPED_TRACE("suite stdout:\n" + run.output.stdout_bytes);
  // The same three cases as the substring_filter row: the way the suite waits for a tool must not
  // alter what it reports.
  EXPECT_THAT(selftest::parse_report(run.output.stdout_bytes).results,
              ElementsAreArray(std::vector<result_line>{
                  {"multi_step_mismatch_emits_block_with_step_count", "ok"},
                  {"single_step_mismatch_emits_block", "ok"},
                  {"stop_hook_produces_no_stdout_on_mismatch", "ok"}}));
  EXPECT_EQ(run.output.status.text(), "exit status: 0");
  EXPECT_EQ(run.output.stderr_bytes, "");
  EXPECT_THAT(run.left_behind, IsEmpty());
}

TEST(suite_xml_report, gtest_output_writes_every_case_and_the_failures) {
  const vc::Sandbox reports;
  const fs::path passing = reports.root() / "passing.xml";
  const fs::path failing = reports.root() / "failing.xml";
  // Two runs are needed: a full one for the list of cases, and one made to fail on purpose for the
  // failure entries. Each writes to its own file, so neither report can overwrite the other.
  const selftest::suite_run all = selftest::run_suite({"--gtest_output=xml:" + passing.native()});
  const selftest::suite_run one = selftest::run_suite(
      {"--gtest_output=xml:" + failing.native(), "--exact", "version_remind_rollback_round_trip"},
      rollback_fails);
  EXPECT_EQ(all.output.status.text(), "exit status: 0");
  EXPECT_EQ(one.output.status.text(), "exit status: 101");

  // A report that was never written becomes a readable mismatch below, not an access to an empty
  // optional.
  const std::string passing_xml = vc::read_text_file(passing).value_or("(no file)");
  EXPECT_THAT(passing_xml, HasSubstr(R"(<testsuites tests="16" failures="0")"));
  for (const std::string_view name : selftest::suite_cases) {
    // The closing quote belongs to the match, so a case whose name merely begins with this one
    // does not count.
    EXPECT_THAT(passing_xml, HasSubstr("<testcase name=\"" + std::string(name) + "\""));
  }
  const std::string failing_xml = vc::read_text_file(failing).value_or("(no file)");
  // --exact keeps the run to the one failing case, so both counts are 1.
  EXPECT_THAT(failing_xml, HasSubstr(R"(<testsuites tests="1" failures="1")"));
  EXPECT_THAT(failing_xml, HasSubstr("exit non-zero: exit status: 1"));
  // Both the testcase and the failure name the source file relative to the project root.
  const std::string source = "tests/version_changelog/cases_version_remind.cpp";
  EXPECT_THAT(failing_xml, HasSubstr("file=\"" + source + "\""));
  // The failure's message opens with the source file and a colon, which is also how this differs
  // from the file attribute checked above.
  EXPECT_THAT(failing_xml, HasSubstr("message=\"" + source + ":"));
  // An absolute path would start with a slash right after the quote.
  EXPECT_THAT(passing_xml, ::testing::Not(HasSubstr("file=\"/"))) << "no absolute file names";
}

// ctest against the suite's own test directory only, from a directory of the test's own, so
// that nothing else is selected (no recursion into this test) and ctest's logs go there.
class suite_under_ctest : public ::testing::Test {
 protected:
  // ctest reads CTestTestfile.cmake from the directory given as --test-dir; this one only passes
  // it on to the suite's directory. As in the flag file test, the temporary stream closes the file
  // before ctest can read it.
  void SetUp() override {
    std::ofstream(test_dir_.root() / "CTestTestfile.cmake")
        << "subdirs(\"" << SUITE_TEST_DIR << "\")\n";
  }

  selftest::suite_run ctest(std::vector<std::string> arguments) const {
    // Goes in front of the caller's arguments, so each test states only what differs.
    arguments.insert(arguments.begin(), {"--test-dir", test_dir_.root().native()});
    const vc::Sandbox tmpdir;
    // Members are initialized in the order written, so the directory is listed after ctest has
    // finished. It must be listed here, because tmpdir is removed on return and run.tmpdir then
    // names a directory that is gone. The VYR_ variables are unset so that settings of the
    // surrounding run do not reach the cases.
    selftest::suite_run run{.output = selftest::run_program(CTEST_COMMAND, arguments,
                                                            {{"VYR_BIN", std::nullopt},
                                                             {"VYR_RUNNER", std::nullopt},
                                                             {"VYR_FAULT", std::nullopt},
                                                             {"TMPDIR", tmpdir.root().native()}}),
                            .tmpdir = tmpdir.root(),
                            .left_behind = selftest::directory_entries(tmpdir.root())};
    return run;
  }

  // Exactly the sixteen cases, whatever else the directory holds.
  static std::string case_regex() {
    std::string names;
    for (const std::string_view name : selftest::suite_cases) {
      // Puts a bar before every name but the first: "a", then "a|b".
      names += (names.empty() ? "" : "|") + std::string(name);
    }
    // Both anchors are needed, or a name that begins another would select that one as well. The
    // names go in unescaped, so they must hold no characters special to a regular expression.
    return "^version_changelog\\.(" + names + ")$";
  }

 private:
  vc::Sandbox test_dir_;
};

TEST_F(suite_under_ctest, lists_each_case_as_a_test_of_its_own) {
  // -N lists the tests without running them.
  const selftest::suite_run run = ctest({"-N"});
  SCOPED_TRACE("ctest output:\n" + run.output.stdout_bytes);
  std::vector<std::string> cases;
  for (const std::string& line : vc::lines_of(run.output.stdout_bytes)) {
    // ctest's heading "Test project ..." starts with the same word but has no number after it, so
    // suite_test drops it.
    if (const auto test = suite_test(line, "Test")) cases.push_back(test->second);
  }
  // Order counts here, so ctest must list the cases in the order of suite_cases.
  EXPECT_THAT(cases, ElementsAreArray(selftest::suite_cases));
  EXPECT_EQ(run.output.status.text(), "exit status: 0");
}

TEST(suite_labels, suite_selects_exactly_the_sixteen_cases_of_the_whole_build) {
  // The lambda ends the sandbox's life as soon as ctest is done; nothing runs under -N, so
  // left_behind is simply empty.
  const selftest::suite_run run = [] {
    const vc::Sandbox tmpdir;
    return selftest::suite_run{.output = selftest::run_program(
                                   CTEST_COMMAND, {"--test-dir", BUILD_ROOT, "-N", "-L", "suite"},
                                   {{"TMPDIR", tmpdir.root().native()}}),
                               .tmpdir = tmpdir.root(),
                               .left_behind = {}};
  }();
  SCOPED_TRACE("ctest output:\n" + run.output.stdout_bytes);
  std::vector<std::string> listed;
  for (const std::string& line : vc::lines_of(run.output.stdout_bytes)) {
    const std::string_view text = without_leading_spaces(line);
    // suite_test would silently drop a test that is not one of the suite's. Taking any name lets a
    // foreign test with the "suite" label show up in the comparison below.
    if (!text.starts_with("Test")) continue;
    const std::size_t name = text.find(": ");
    // Skips the colon and the space: "Test #3: version_changelog.floors" gives
    // "version_changelog.floors". The heading has no such separator after its number and is
    // normally passed over.
    if (name != std::string_view::npos) listed.emplace_back(text.substr(name + 2));
  }
  std::vector<std::string> expected;
  for (const std::string_view name : selftest::suite_cases) {
    expected.push_back("version_changelog." + std::string(name));
  }
  // Only the listed names are sorted; expected keeps the order of suite_cases, so this comparison
  // too needs them in name order.
  std::ranges::sort(listed);
  EXPECT_EQ(listed, expected);
  EXPECT_THAT(run.output.stdout_bytes, HasSubstr("Total Tests: 16"));
  EXPECT_EQ(run.output.status.text(), "exit status: 0");
}

// A hung tool under ctest fails its case by the suite's own run timeout (tool killed, sandbox
// removed, what it wrote shown), before ctest's TIMEOUT kills the suite.
TEST_F(suite_under_ctest, gives_each_case_a_run_timeout_below_the_ctest_timeout) {
  const selftest::suite_run run = ctest({"--show-only=json-v1", "-L", "suite"});
  // The last argument turns exceptions off: bad JSON gives a discarded value, which the assertion
  // below reports along with the text.
  const auto listing = nlohmann::json::parse(run.output.stdout_bytes, nullptr, false);
  ASSERT_FALSE(listing.is_discarded()) << "ctest's listing is not JSON:\n"
                                       << run.output.stdout_bytes;
  std::set<std::string> cases;
  // A listing without "tests" gives an empty loop and no failure here; the count after the loop
  // catches it.
  for (const auto& test : listing.value("tests", nlohmann::json::array())) {
    const std::string name = test.value("name", "");
    const std::vector<std::string> command = test.value("command", std::vector<std::string>{});
    std::optional<double> ctest_timeout;
    for (const auto& property : test.value("properties", nlohmann::json::array())) {
      if (property.value("name", "") == "TIMEOUT") ctest_timeout = property["value"].get<double>();
    }
    // Looks for the flag as a word of its own with its value in the next, so "--run-timeout=60" in
    // one word would not be found.
    const auto flag = std::ranges::find(command, "--run-timeout");
    ASSERT_NE(flag, command.end()) << name << " runs without --run-timeout: " << test.dump();
    // Has to follow the check above, since stepping past end() would be undefined; the value is
    // read only after both.
    ASSERT_NE(flag + 1, command.end()) << test.dump();
    ASSERT_TRUE(ctest_timeout.has_value()) << name << " has no ctest TIMEOUT: " << test.dump();
    // Strictly less: with equal limits ctest could kill the suite before it has cleaned up and
    // reported.
    EXPECT_LT(std::stod(*(flag + 1)), *ctest_timeout) << test.dump();
    cases.insert(name);
  }
  // The set holds distinct names, so a test listed twice cannot make up for one that is absent.
  EXPECT_EQ(cases.size(), selftest::suite_cases.size()) << run.output.stdout_bytes;
}

TEST_F(suite_under_ctest, runs_the_cases_in_parallel_each_in_a_process_of_its_own) {
  const selftest::suite_run run = ctest({"-j2", "-V", "-R", case_regex()});
  const std::string& out = run.output.stdout_bytes;
  SCOPED_TRACE("ctest output:\n" + out);
  // One case run and 15 filtered out make sixteen: this closing line comes only from a process
  // that selected a single case.
  const std::string alone =
      "test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 15 filtered out;";
  std::map<std::string, std::string> started_as;            // test number -> case
  std::map<std::string, std::vector<result_line>> reports;  // test number -> what it ran
  // A multiset keeps repeats, so a test that closes twice counts as 2 and fails the check for
  // exactly 1.
  std::multiset<std::string> closed_alone;                  // test numbers
  // With -j2 the output of two tests is interleaved, and -V puts each test's number before its
  // lines. "Start 3: version_changelog.floors" records the case for 3, and later "3: ..." lines
  // are filed under 3 wherever they appear.
  for (const std::string& line : vc::lines_of(out)) {
    if (const auto test = suite_test(line, "Start")) {
      started_as[test->first] = test->second;
    } else if (const auto output = numbered(line, ": ")) {
      if (auto result = selftest::parse_result_line(output->second)) {
        reports[output->first].push_back(std::move(*result));
      } else if (output->second.starts_with(alone)) {
        closed_alone.insert(output->first);
      }
    }
  }
  std::set<std::string> cases;
  for (const auto& [number, name] : started_as) {
    cases.insert(name);
    // Indexing adds an empty list for a test that reported nothing, which then fails the
    // comparison instead of going unnoticed.
    EXPECT_THAT(reports[number], ElementsAreArray({result_line{name, "ok"}}))
        << "test #" << number << " runs its own case and nothing else";
    EXPECT_EQ(closed_alone.count(number), 1) << "test #" << number << " closes on 1 passed";
  }
  // The set iterates in name order and so matches suite_cases; it also shows that every case was
  // started, which the loop over started tests cannot tell.
  EXPECT_THAT(cases, ElementsAreArray(selftest::suite_cases));
  EXPECT_THAT(out, HasSubstr("100% tests passed, 0 tests failed out of 16"));
  EXPECT_EQ(run.output.status.text(), "exit status: 0");
  EXPECT_THAT(run.left_behind, IsEmpty());
}

}  // namespace
