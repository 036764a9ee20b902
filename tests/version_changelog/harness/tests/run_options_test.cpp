/*
 * Checks the harness's command-line parser, the settings taken from the environment and the help
 * text. The parser returns a variant holding either the options or one error, so accepted and
 * refused lines have separate tables. The environment is applied after parsing, to options already
 * filled in, and the tests pass the variable's value as an argument, so the real environment is
 * not touched. For the run timeout the option wins over the variable; for keeping the sandbox
 * either one can switch it on.
 */
#include "harness/run_options.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <ranges>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vc::harness {
namespace {

using arguments = std::vector<std::string>;

// Everything apart from the filters keeps its default, so a row built this way also shows that no
// other option was set by accident.
run_options with_filters(arguments filters) {
  run_options options;
  options.selection.filters = std::move(filters);
  return options;
}

struct accepted_line {
  arguments line;
  run_options expected;
};

// Rows are named by their number and shown by their command line.
void PrintTo(const accepted_line& row, std::ostream* out) {
  *out << ::testing::PrintToString(row.line);
}

// Takes a plain function pointer, which the lambdas in the rows convert to because they capture
// nothing. Each row then states only how it differs from the defaults.
run_options expected_for(void (*adjust)(run_options&)) {
  run_options options;
  adjust(options);
  return options;
}

// Option values may follow as the next argument or after "=", and both forms appear for several
// options. --skip may be repeated, and its values add up in order: "guard", then "remind". Giving
// --no-tests the value "fail" equals the defaults, so an empty selection is refused unless asked
// otherwise.
const accepted_line accepted_lines[] = {
    {{}, run_options{}},
    {{"single"}, with_filters({"single"})},
    {{"first", "second"}, with_filters({"first", "second"})},
    {{"--exact", "sentinel_equal_no_emit"}, expected_for([](run_options& o) {
       o.selection.filters = {"sentinel_equal_no_emit"};
       o.selection.exact = true;
     })},
    {{"--skip", "guard", "--skip=remind", "emit"}, expected_for([](run_options& o) {
       o.selection.filters = {"emit"};
       o.selection.skips = {"guard", "remind"};
     })},
    {{"--list"}, expected_for([](run_options& o) { o.list = true; })},
    {{"--test-threads", "4"}, expected_for([](run_options& o) { o.test_threads = 4; })},
    {{"--test-threads=1"}, expected_for([](run_options& o) { o.test_threads = 1; })},
    {{"--run-timeout", "30"}, expected_for([](run_options& o) { o.run_timeout = 30; })},
    {{"--run-timeout=2"}, expected_for([](run_options& o) { o.run_timeout = 2; })},
    {{"--nocapture", "--show-output", "-q"}, expected_for([](run_options& o) {
       o.nocapture = true;
       o.show_output = true;
       o.quiet = true;
     })},
    {{"--quiet"}, expected_for([](run_options& o) { o.quiet = true; })},
    {{"--keep-sandbox"}, expected_for([](run_options& o) { o.keep_sandbox = true; })},
    {{"--color", "always"}, expected_for([](run_options& o) { o.color = color_choice::always; })},
    {{"--color=never"}, expected_for([](run_options& o) { o.color = color_choice::never; })},
    {{"--color=auto"}, expected_for([](run_options& o) { o.color = color_choice::automatic; })},
    {{"--ignored"}, expected_for([](run_options& o) { o.selection.ignored_only = true; })},
    {{"--include-ignored"}, expected_for([](run_options& o) { o.include_ignored = true; })},
    // After "--" everything is a filter, even what looks like an option.
    {{"--", "--exact", "-q"}, with_filters({"--exact", "-q"})},
    {{"first", "--", "--skip"}, with_filters({"first", "--skip"})},
    {{"--no-tests=pass"}, expected_for([](run_options& o) { o.selection.empty_passes = true; })},
    {{"--no-tests", "fail"}, run_options{}},
    {{"-h"}, expected_for([](run_options& o) { o.help = true; })},
    {{"--help"}, expected_for([](run_options& o) { o.help = true; })},
    // Help is answered even when a value it would otherwise check is bad.
    {{"--help", "--test-threads", "0"}, expected_for([](run_options& o) { o.help = true; })},
};

class parse_options_accepts : public ::testing::TestWithParam<accepted_line> {};

TEST_P(parse_options_accepts, a_command_line_giving_its_options) {
  const accepted_line& accepted = GetParam();
  const auto parsed = parse_options(accepted.line);
  const auto* options = std::get_if<run_options>(&parsed);
  // The error is read only when the assertion fails, and then the variant does hold it; reading it
  // on success would throw.
  ASSERT_NE(options, nullptr) << "refused: " << std::get<option_error>(parsed).message;
  // Filters and skips are compared on their own first, because a failure then prints both lists.
  // The comparison of the whole options below covers the remaining fields but can only report true
  // or false.
  EXPECT_EQ(options->selection.filters, accepted.expected.selection.filters);
  EXPECT_EQ(options->selection.skips, accepted.expected.selection.skips);
  EXPECT_TRUE(*options == accepted.expected);
}

INSTANTIATE_TEST_SUITE_P(lines, parse_options_accepts, ::testing::ValuesIn(accepted_lines));

struct refused_line {
  arguments line;
  std::string message;
};

void PrintTo(const refused_line& row, std::ostream* out) {
  *out << ::testing::PrintToString(row.line);
}

// Messages name an option without its dashes, and by its long name even when the short one was
// used: "-q" followed by "--quiet" is a repeat of 'quiet'. In "--skip --exact" the second word is
// not taken as the value, so the value is missing. Numbers must be used up whole, which is why
// "4x" and "1.5" are refused rather than read as 4 and 1.
const refused_line refused_lines[] = {
    {{"--bogus"}, "Unrecognized option: 'bogus'"},
    {{"name", "--bogus=3"}, "Unrecognized option: 'bogus'"},
    {{"-z"}, "Unrecognized option: 'z'"},
    {{"--skip"}, "Argument to option 'skip' missing"},
    {{"--skip", "--exact"}, "Argument to option 'skip' missing"},
    {{"--color"}, "Argument to option 'color' missing"},
    {{"--test-threads"}, "Argument to option 'test-threads' missing"},
    {{"--test-threads", "0"}, "argument for --test-threads must be a number > 0 (was 0)"},
    {{"--test-threads=abc"}, "argument for --test-threads must be a number > 0 (was abc)"},
    {{"--test-threads=4x"}, "argument for --test-threads must be a number > 0 (was 4x)"},
    {{"--test-threads=-1"}, "argument for --test-threads must be a number > 0 (was -1)"},
    {{"--color", "purple"}, "argument for --color must be auto, always, or never (was purple)"},
    {{"--run-timeout"}, "Argument to option 'run-timeout' missing"},
    {{"--run-timeout", "0"}, "argument for --run-timeout must be a number of seconds > 0 (was 0)"},
    {{"--run-timeout=1.5"}, "argument for --run-timeout must be a number of seconds > 0 (was 1.5)"},
    {{"--run-timeout=1", "--run-timeout=2"}, "Option 'run-timeout' given more than once"},
    {{"--exact", "--exact"}, "Option 'exact' given more than once"},
    {{"-q", "--quiet"}, "Option 'quiet' given more than once"},
    {{"--color=always", "--color=never"}, "Option 'color' given more than once"},
    {{"--test-threads=1", "--test-threads=2"}, "Option 'test-threads' given more than once"},
    {{"--exact=yes"}, "Option 'exact' does not take an argument"},
    {{"--no-tests", "skip"}, "argument for --no-tests must be fail or pass (was skip)"},
    {{"--no-tests"}, "Argument to option 'no-tests' missing"},
    {{"--no-tests=pass", "--no-tests=fail"}, "Option 'no-tests' given more than once"},
    {{"--ignored", "--include-ignored"},
     "the options --include-ignored and --ignored are mutually exclusive"},
};

class parse_options_refuses : public ::testing::TestWithParam<refused_line> {};

TEST_P(parse_options_refuses, a_command_line_with_one_message) {
  const auto parsed = parse_options(GetParam().line);
  const auto* error = std::get_if<option_error>(&parsed);
  // The pointer is null when the line was accepted, so this must stop the test before the message
  // is read.
  ASSERT_NE(error, nullptr) << "accepted";
  EXPECT_EQ(error->message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(lines, parse_options_refuses, ::testing::ValuesIn(refused_lines));

struct run_timeout_row {
  std::string label;
  std::optional<unsigned> option;
  // Null stands for a variable that is not set, as std::getenv would return it; the empty string
  // is treated the same way.
  const char* environment;
  std::optional<unsigned> taken;
  std::string refusal;
};

void PrintTo(const run_timeout_row& row, std::ostream* out) {
  *out << row.label;
}

// With the option at 3 the variable is not even checked, so "junk" passes there, while "0" or
// "ten" on its own is refused. The refusal names the variable, not the option, so the user knows
// which setting to correct.
const run_timeout_row run_timeout_rows[] = {
    {"neither", std::nullopt, nullptr, std::nullopt, ""},
    {"empty_environment", std::nullopt, "", std::nullopt, ""},
    {"environment_alone", std::nullopt, "7", 7, ""},
    {"option_over_environment", 3, "7", 3, ""},
    {"option_over_junk_environment", 3, "junk", 3, ""},
    {"zero_environment_refused", std::nullopt, "0", std::nullopt,
     "VYR_RUN_TIMEOUT must be a number of seconds > 0 (was 0)"},
    {"word_environment_refused", std::nullopt, "ten", std::nullopt,
     "VYR_RUN_TIMEOUT must be a number of seconds > 0 (was ten)"},
};

class run_timeout : public ::testing::TestWithParam<run_timeout_row> {};

TEST_P(run_timeout, the_option_wins_over_the_environment_which_counts_only_when_set) {
  const run_timeout_row& row = GetParam();
  run_options options;
  options.run_timeout = row.option;
  const auto refusal = take_run_timeout_from_environment(options, row.environment);
  EXPECT_EQ(refusal ? refusal->message : "", row.refusal);
  // After a refusal the timeout is not examined, so the value in such a row carries no promise.
  if (!refusal) {
    EXPECT_EQ(options.run_timeout, row.taken);
  }
}

INSTANTIATE_TEST_SUITE_P(settings, run_timeout, ::testing::ValuesIn(run_timeout_rows),
                         ::testing::PrintToStringParamName());

struct keep_sandbox_row {
  std::string label;
  bool option;
  const char* environment;
  bool kept;
  std::string refusal;  // empty: accepted
};

void PrintTo(const keep_sandbox_row& row, std::ostream* out) {
  *out << row.label;
}

// The variable can switch keeping on but not off: with the option given, "0" still leaves it on.
// Words such as "yes" are refused rather than taken as true.
const keep_sandbox_row keep_sandbox_rows[] = {
    {"neither", false, nullptr, false, ""},
    {"empty_environment", false, "", false, ""},
    {"environment_on", false, "1", true, ""},
    {"environment_off", false, "0", false, ""},
    {"option_stays_on_under_0", true, "0", true, ""},
    {"word_refused", false, "yes", false, "VYR_KEEP_SANDBOX must be 1 or 0 (was yes)"},
};

class keep_sandbox : public ::testing::TestWithParam<keep_sandbox_row> {};

TEST_P(keep_sandbox, is_on_with_the_option_or_the_environment_set_to_1) {
  const keep_sandbox_row& row = GetParam();
  run_options options;
  options.keep_sandbox = row.option;
  const auto refusal = take_keep_sandbox_from_environment(options, row.environment);
  EXPECT_EQ(refusal ? refusal->message : "", row.refusal);
  // Checked after a refusal too, unlike the timeout: a refused word must leave the option as it
  // was.
  EXPECT_EQ(options.keep_sandbox, row.kept);
}

INSTANTIATE_TEST_SUITE_P(settings, keep_sandbox, ::testing::ValuesIn(keep_sandbox_rows),
                         ::testing::PrintToStringParamName());

TEST(usage_text, fits_in_80_columns) {
  std::istringstream usage(usage_text("version_changelog"));
  int number = 0;
  for (std::string line; std::getline(usage, line);) {
    ++number;
    EXPECT_LE(line.size(), 80u) << "line " << number << ": " << line;
  }
  // Without a lower bound an empty or cut-off text would pass, since the loop would have few lines
  // or none to measure.
  EXPECT_GT(number, 20) << "the whole help";
}

TEST(usage_text, names_the_program_and_every_option) {
  const std::string usage = usage_text("version_changelog");
  for (const char* expected :
       {"version_changelog", "--exact", "--skip", "--list", "--test-threads", "--nocapture",
        "--show-output", "--quiet", "--color", "--ignored", "--include-ignored", "--no-tests",
        "--keep-sandbox", "--help", "--gtest_"}) {
    // A plain substring search, so it shows that an option is mentioned but not that its
    // description is right.
    EXPECT_NE(usage.find(expected), std::string::npos) << expected << " missing from:\n" << usage;
  }
}

}  // namespace
}  // namespace vc::harness
